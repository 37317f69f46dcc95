/*
 * Drives the door's handling of client bytes with arbitrary input and aborts when a result breaks
 * a rule. feedClientInput picks one of four paths by the first byte. The score file and saved
 * puzzle paths try the bytes both raw and scrambled, then encode and read back what was accepted.
 * The echo and letter paths build a RemoteDoor on a simulated line and deliver the bytes in pieces
 * on its simulated clock, where SessionEnded is an accepted outcome.
 */
#include "session/client_input_fuzz.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/simulated_line.h"
#include "puzzle/saved_puzzle.h"
#include "puzzle/score_file.h"
#include "session/command_input.h"
#include "session/door.h"
#include "session/puzzle_setup.h"
#include "session/return_to_board.h"
#include "toolbox/text.h"

namespace talvenik::session {

namespace {

void check(bool rule) {
  // Unlike assert, this still stops the program when NDEBUG is defined.
  if (!rule) std::abort();
}

void checkTable(const std::vector<std::string>& table, bool local) {
  check(table.size() == puzzle::kTableSlots);
  for (size_t i = 0; i < table.size(); ++i) {
    check(local ? puzzle::isLocalScoreRecord(table[i]) : puzzle::isScoreRecord(table[i]));
    // Strictly ascending, so two equal records fail as well as two out of order.
    if (i > 0) check(table[i - 1] < table[i]);
  }
}

// The bytes as a client would send them: each slot scrambled by itself, so
// that the fuzzer reaches the records behind the markers.
std::string scrambledSlots(std::string_view plain, std::string_view key) {
  std::string file;
  // Ten slots of 70 bytes fill offsets 0 to 699, and from 700 on each slot has 34: the starts run
  // 630, 700, 734. A last slot cut short by the input is scrambled at the length it has.
  for (size_t at = 0; at < plain.size(); at += at < 700 ? 70 : 34) {
    std::string slot(plain.substr(at, at < 700 ? 70 : 34));
    toolbox::scrambleText(slot, key);
    file += slot;
  }
  return file;
}

void scoreFile(std::string_view bytes) {
  const std::string key = ProtocolConstants{}.scoreKey;
  for (const std::string& file : {std::string(bytes), scrambledSlots(bytes, key)}) {
    puzzle::ScoreTables tables = puzzle::freshScoreTables();
    const std::string ours = puzzle::makeScoreRecord(100, "Ann Caller", "Test Board");
    puzzle::insertScore(tables.table, ours);
    puzzle::mergeScoreTables(tables.table, std::string_view(file).substr(0, 700), key);
    checkTable(tables.table, false);
    // The table ascends, so a front that sorts after our record would mean the merge had lost it.
    check(tables.table.front() <= ours);

    const puzzle::ScoreTables read = puzzle::readScoreFile(file, key);
    // Slots read in file order, placeholders where they were damaged.
    for (const std::string& record : read.table) check(puzzle::isScoreRecord(record));
    for (const std::string& record : read.localTable) check(puzzle::isLocalScoreRecord(record));
    // Only a round trip is asked of the tables here, not sorted order: encoding what was read and
    // reading it again must give the same records.
    const puzzle::ScoreTables again =
        puzzle::readScoreFile(puzzle::encodeScoreFile(read, key), key);
    check(again.table == read.table && again.localTable == read.localTable);
  }
}

void savedPuzzle(std::string_view bytes) {
  std::string scrambled(bytes);
  toolbox::scrambleText(scrambled, ProtocolConstants{}.puzzleKey);
  for (const std::string& text : {std::string(bytes), scrambled}) {
    const std::optional<puzzle::SavedGame> game = puzzle::readSavedPuzzle(text);
    // Refusing the text is a valid result; the rules below bind only a game that was accepted.
    if (!game) continue;
    const puzzle::PuzzleBoard& board = game->board;
    check(puzzle::isPermutation(board.tileAt) && !puzzle::isSolved(board.tileAt, 40));
    check(board.tileAt[board.holePosition] == puzzle::kHoleTile);
    for (int p = 1; p <= puzzle::kTileCount; ++p) {
      check(board.pictureOffset[p] >= 0 && board.pictureOffset[p] <= 20 * 80 + 70);
    }
    // The time played must stay below one day, 86400 seconds.
    check(game->secondsPlayed >= 0 && game->secondsPlayed < 86400);
    check(puzzle::isPlainFileName(game->pictureName) && game->pictureName.size() <= 12);
    const std::string written =
        puzzle::encodeSavedPuzzle(board, game->secondsPlayed, game->pictureName);
    const std::optional<puzzle::SavedGame> back = puzzle::readSavedPuzzle(written);
    check(back && back->board.tileAt == board.tileAt && back->board.direction == board.direction &&
          back->board.clockShown == board.clockShown && back->pictureName == game->pictureName);

    // A new platform and door for each text, so nothing restored from the raw bytes carries over
    // to the scrambled ones.
    platform::SimulatedPlatform platform;
    Door door(platform);
    door.drop.commSpec = "LOCAL";
    restorePuzzle(door, text);
    check(door.board.tileAt == board.tileAt);
  }
}

// A remote door in mid-game whose client sends the bytes in pieces.
struct RemoteDoor {
  RemoteDoor() : peer(platform::SimulatedPeer::attach(platform)), door(platform) {
    door.drop.commSpec = "COM1:19200,N,8,1";
    door.config.boardName = "Fuzz Board";
    door.serial.openPort("COM1:19200,N,8,1,RB1024,RTS");
    door.sessionEnd = door.secondsNow() + 3600;
  }
  // Declaration order matters: peer and door are both built from platform, so it has to come
  // first, and it is destroyed last.
  platform::SimulatedPlatform platform;
  std::shared_ptr<platform::SimulatedPeer> peer;
  Door door;
};

void echoes(std::string_view bytes, size_t piece) {
  RemoteDoor remote;
  size_t at = 0;
  // A piece a second after each placement, late but within the minute.
  remote.peer->onTransmit([&](uint8_t byte) {
    // Only a sent 0xFB releases the next piece. Ten bytes in pieces of 4 go out as 4, 4 and 2;
    // after that the client stays silent.
    if (byte != 0xFB || at >= bytes.size()) return;
    remote.peer->deliverAt(remote.platform.now() + 1'000'000, std::string(bytes.substr(at, piece)));
    at += piece;
  });
  try {
    setUpNewPuzzle(remote.door);
  } catch (const SessionEnded&) {
    return;  // an echo that never came: the session ends, as it should
  }
  check(puzzle::isPermutation(remote.door.board.tileAt));
  check(puzzle::isSolvable(remote.door.board.tileAt));
}

void letters(std::string_view bytes, size_t piece) {
  RemoteDoor remote;
  puzzle::setHole(remote.door.board, 1);
  bool clock = true;
  try {
    for (size_t at = 0, turn = 0; at < bytes.size(); at += piece, ++turn) {
      // Each piece comes once the wait has begun, as a client's letter does.
      remote.peer->deliverAt(remote.platform.now() + 1'000'000,
                             std::string(bytes.substr(at, piece)));
      // Every fifth turn (4, 9, 14) passes an empty letter set and must get code 0; the other
      // turns must get a code that some client letter stands for.
      const bool anyKey = turn % 5 == 4;
      const puzzle::CommandCode code =
          commandInput(remote.door, clock, anyKey ? "" : puzzle::kPlayLetters, false);
      check(anyKey ? code == 0 : puzzle::clientLetterFor(code).has_value());
    }
  } catch (const SessionEnded&) {
    // Pieces without a command: the keyboard time-out ends the session.
  }
}

}  // namespace

void feedClientInput(const uint8_t* data, size_t size) {
  if (size == 0) return;
  // With size 1 this is an empty view, which the score file and saved puzzle paths take as input
  // too.
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 4) {
    case 0:
      return scoreFile(rest);
    case 1:
      return savedPuzzle(rest);
    default: {
      if (rest.empty()) return;
      // Gives 1 to 16, never 0, so the loop in letters always advances: a byte of 35 gives 1 + 3 =
      // 4. The cast keeps a negative char from making the remainder negative.
      const size_t piece = 1 + static_cast<uint8_t>(rest[0]) % 16;
      if (data[0] % 4 == 2) return echoes(rest.substr(1), piece);
      return letters(rest.substr(1), piece);
    }
  }
}

}  // namespace talvenik::session
