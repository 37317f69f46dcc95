// For the client's tests: the client on the simulated platform with a
// scripted door on its line (door_script.h), its caller's files in a
// scratch directory, its screen and keyboard the simulated console's, on a
// terminal of 80 x 25. The line has no wire, as a host socket or pty has:
// the door's bytes wait on the line while the client's buffer is full.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/board_terminal.h"
#include "client/caller_files.h"
#include "client/client_platform.h"
#include "client/door_game.h"
#include "client/door_script.h"
#include "display/screen_image.h"
#include "platform/scratch_directory.h"
#include "platform/simulated_line.h"
#include "puzzle/puzzle_board.h"
#include "puzzle/saved_puzzle.h"
#include "puzzle/score_file.h"
#include "puzzle/scramble.h"
#include "serial/port_driver.h"
#include "toolbox/file_layer.h"
#include "toolbox/random.h"
#include "toolbox/text.h"

namespace talvenik::client {

inline const std::string kBoardField = "Test BBS" + std::string(17, ' ');
inline constexpr platform::Key kSpace{' ', 0};
inline constexpr platform::Key kEnter{13, 0};
inline constexpr platform::Key kLeave{kLeaveKey, 0};
inline const std::string kReturning = "\x1b[23H\x1b[0CReturning to Test BBS";

// A parameterised case's name: the letters and digits of its description.
inline std::string testCaseName(const char* what) {
  std::string name;
  for (const char* c = what; *c; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  }
  return name;
}

// A picture whose every tile shows its own letter.
inline std::string pictureFile() {
  std::string cells;
  for (int cell = 0; cell < 2000; ++cell) {
    const int tile = (cell / 80 / 5) * 8 + (cell % 80) / 10 + 1;
    cells += static_cast<char>('A' + tile % 26);
    cells += static_cast<char>(tile % 15 + 1);
  }
  return display::encodeScreenImage(cells);
}

// The named picture sent and shown; the first key.
inline void pictureSentAndShown(DoorScript& d) {
  d.waitFor("Puz\xFB");
  d.sendFile(pictureFile());
  d.send("SYNCH");
  d.waitFor("SYNCH");
  d.press(kSpace);
  d.waitFor(" ");
}

class DoorGameTest : public testing::Test, public platform::ScratchDirectory {
 protected:
  DoorGameTest()
      : peer_(platform::SimulatedPeer::attach(platform_)),
        client_(platform_),
        serial_(client_),
        door_(platform_, *peer_) {
    peer_->setWire(false);
    platform_.simulatedConsole().setTerminalSize(platform::TerminalSize{80, 25});
    platform_.simulatedConsole().onPresent([this](const platform::VideoMemory&) {
      if (!recording_) return;
      const size_t hash = std::hash<std::string_view>{}(screenBytes());
      if (frames_.empty() || frames_.back() != hash) frames_.push_back(hash);
    });
    serial_.setPortLine(1, "simulated");
    serial_.openPort(ClientPlatform::openString(19200));
  }

  // The client's services; the data directory is made when the game first
  // stores a file, as the program does.
  GameServices services() {
    return GameServices{link_, files_, video_, random_, protocol_, path("data"), [this] {
                          std::filesystem::create_directory(path("data"));
                          return true;
                        }};
  }

  // Runs the client against the door's script; the door must get to its end.
  template <typename Client>
  auto withDoor(const std::function<void(DoorScript&)>& script, Client client) {
    script(door_);
    door_.start();
    auto result = client();
    door_.finish();
    EXPECT_TRUE(door_.done()) << door_.stall();
    return result;
  }

  // Plays a game with the door's script.
  GameOutcome play(const std::function<void(DoorScript&)>& script) {
    return withDoor(script, [this] {
      GameServices s = services();
      return playDoorGame(s);
    });
  }

  // play(), but once the client's game is over the line goes, as when the
  // client ends; the door's steps then need nothing more of the client.
  GameOutcome playAndHangUp(const std::function<void(DoorScript&)>& script) {
    return withDoor(script, [this] {
      GameServices s = services();
      const GameOutcome outcome = playDoorGame(s);
      peer_->dropCarrier();
      door_.lineGone();
      return outcome;
    });
  }

  // The client as the board's terminal while the door's script runs.
  TerminalExit runTerminal(const std::function<void(DoorScript&)>& script) {
    BoardTerminal terminal(link_, protocol_);
    return withDoor(script, [&terminal] { return terminal.run(); });
  }

 public:
  using ScratchDirectory::writeFile;

 protected:
  // --- the client's screen ---

  std::string_view screenBytes() {
    return {reinterpret_cast<const char*>(platform_.simulatedConsole().video().bytes()),
            platform::kVideoBytes};
  }
  // The whole screen, as a screen image's bytes.
  std::string screen() { return std::string(screenBytes()); }
  // The text of row (1..25) from column (1..80), length cells long.
  std::string text(int row, int column, int length) {
    std::string t;
    for (int i = 0; i < length; ++i) t += screenBytes()[((row - 1) * 80 + column - 1 + i) * 2];
    return t;
  }
  // From now on, each presented screen that differs from the one before, as
  // its bytes' hash.
  void record() { recording_ = true; }
  const std::vector<size_t>& frames() const { return frames_; }

  // --- the caller's files ---

  std::string clientFile(const std::string& suffix) {
    return readFile("data/" + boardFileBase(kBoardField) + suffix);
  }
  // A file of the caller's data directory, as a client stored it.
  void keep(const std::string& name, const std::string& bytes) {
    std::filesystem::create_directory(path("data"));
    writeFile("data/" + name, bytes);
  }
  std::string callerScores() { return readFile(std::string("data/") + kCallerScoreFile); }

  // A saved-game record as a client keeps it (scrambled): tiles 1 and 40
  // exchanged, the hole at position 1.
  std::string savedGameRecord(int32_t seconds) {
    puzzle::PuzzleBoard board;
    for (int p = 1; p <= 40; ++p)
      board.tileAt[p] = static_cast<int16_t>(p == 1 ? 40 : p == 40 ? 1 : p);
    for (int p = 1; p <= 40; ++p)
      board.pictureOffset[p] = static_cast<int16_t>(puzzle::pictureOffsetOf(board.tileAt[p]));
    puzzle::setHole(board, 1);
    std::string record = puzzle::encodeSavedPuzzle(board, seconds, "FIG1.PUZ");
    toolbox::scrambleText(record, protocol_.puzzleKey);
    return record;
  }

  // That saved game for the test's board, with its picture in one file.
  void keepSavedGame(int32_t seconds) {
    keep(boardFileBase(kBoardField) + ".saved", savedGameRecord(seconds) + pictureFile());
  }

  // A saved game one move from solved (tiles 39 and 40 exchanged, West), for
  // the client to offer.
  void keepNearlySolvedGame() {
    puzzle::PuzzleBoard board;
    for (int p = 1; p <= 40; ++p) board.tileAt[p] = static_cast<int16_t>(p);
    std::swap(board.tileAt[39], board.tileAt[40]);
    for (int p = 1; p <= 40; ++p)
      board.pictureOffset[p] = static_cast<int16_t>(puzzle::pictureOffsetOf(board.tileAt[p]));
    puzzle::setHole(board, 39);
    std::string record = puzzle::encodeSavedPuzzle(board, 754, "FIG1.PUZ");
    toolbox::scrambleText(record, protocol_.puzzleKey);
    keep(boardFileBase(kBoardField) + ".saved", record + pictureFile());
  }

  // The door's score file with Ann Caller's time.
  std::string mergedFile() {
    puzzle::ScoreTables tables = puzzle::freshScoreTables();
    puzzle::insertScore(tables.table, puzzle::makeScoreRecord(317, "Ann Caller", "Test BBS"));
    return puzzle::encodeScoreFile(tables, protocol_.scoreKey);
  }

  // --- the door's side, in pieces ---

  // Up to the score exchange: the door's file is the merged one.
  void openingAndScores(DoorScript& d, const std::string& merged) {
    d.send("0.1\xE1");
    d.waitFor("ver");
    d.send(kBoardField);
    d.waitFor("bbs");
    d.send("SYNCH");
    d.receiveFile("client.scores");
    d.sendFile(merged);
  }

  // A new picture named, sent and shown; the first key.
  void newPicture(DoorScript& d) {
    d.waitFor("NO");
    d.send("FIG1.PUZ    ");
    pictureSentAndShown(d);
  }

  // Position p gets tile 41 - p; the client echoes each position.
  static void placeTiles(DoorScript& d) {
    for (int p = 2; p <= 40; ++p) {
      d.send(puzzle::placementText(p, 41 - p));
      d.waitFor(puzzle::placementEcho(p));
    }
  }

  // The saved game continued: the offer taken, the record sent, the first key.
  void continueSavedGame(DoorScript& d) {
    openingAndScores(d, mergedFile());
    d.press({'y', 0});
    d.waitFor("OK");
    d.receiveFile("saved.puz");
    d.send("SYNCH");
    d.waitFor("SYNCH");
    d.press(kSpace);
    d.waitFor(" ");
  }

  // The nearly solved game continued and solved, up to the win's score
  // file: the client is then on its win screen.
  void continueToTheWin(DoorScript& d) {
    continueSavedGame(d);
    d.press(kEnter);
    d.waitFor("E");
    d.send("\xFB");
  }

  platform::SimulatedPlatform platform_;
  std::shared_ptr<platform::SimulatedPeer> peer_;
  ClientPlatform client_;
  serial::SerialDriver serial_;
  toolbox::FileLayer files_{platform_.files()};
  display::DirectVideo video_{client_};
  DoorLink link_{client_, serial_};
  toolbox::RandomGenerator random_;
  const puzzle::ProtocolConstants protocol_;
  DoorScript door_;

 private:
  bool recording_ = false;
  std::vector<size_t> frames_;
};

}  // namespace talvenik::client
