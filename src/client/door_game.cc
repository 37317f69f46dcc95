#include "client/door_game.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "board_view/end_screens.h"
#include "board_view/play_screen.h"
#include "board_view/title_screen.h"
#include "board_view/win_show.h"
#include "client/board_terminal.h"
#include "client/caller_files.h"
#include "client/client_art.h"
#include "display/screen_image.h"
#include "display/screen_presentation.h"
#include "puzzle/commands.h"
#include "puzzle/puzzle_board.h"
#include "puzzle/saved_puzzle.h"
#include "puzzle/score_file.h"
#include "serial/status_line.h"
#include "toolbox/clock_text.h"
#include "toolbox/text.h"
#include "transfer/file_transfer.h"

namespace talvenik::client {

namespace {

using platform::Micros;

constexpr int kBoardFieldLength = 25;
constexpr int kClockAttribute = 0x0B;
constexpr Micros kSecond = 1'000'000;
// How long the client waits for the door's FB before it sends a letter
// again; well above any line's round trip, below a slide's length.
constexpr Micros kAcknowledgementMicros = 4 * kSecond;
constexpr int kLetterTries = 3;
// How long after its "SYNCH" the client holds the caller's first key back.
constexpr Micros kFirstKeyDelayMicros = 500'000;
// The caller answers the saved-puzzle question within this; the door waits 60 s.
constexpr Micros kQuestionMicros = 50 * kSecond;

const std::string kVersionWord = "0.1\xE1";
const std::string kSynch = "SYNCH";
const std::string kPictureReady = "Puz\xFB";
constexpr size_t kPictureTransferLimit = display::kLargestPictureFile;

std::string twoDigits(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

// Text from the line with every control byte shown as "?", so that no
// terminal control reaches the screen.
std::string printable(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    if (static_cast<uint8_t>(c) < 0x20) c = '?';
  }
  return shown;
}

// A screen image from the bytes of its file (header checked by the caller).
display::ScreenImage imageOf(std::string_view file) {
  display::ScreenImage image;
  display::decodeScreenImage(file).copyTo(image);
  return image;
}

class DoorGame {
 public:
  explicit DoorGame(GameServices& s)
      : s_(s),
        link_(s.link),
        platform_(s.link.platform()),
        serial_(s.link.serial()),
        video_(s.video),
        playGraphics_(imageOf(embeddedScreen(installation::Screen::kPlayGraphics))),
        files_(s.files, s.dataDirectory, s.makeDataDirectory, s.protocol) {}

  GameOutcome run() {
    // Each step returns false once the game is over; outcome_ tells how.
    if (roomForTheGame() && dialogue() && setUpBoard() && play()) closingScreen();
    return outcome_;
  }

 private:
  // --- ending ---

  bool fail(GameEnd end, std::string message) {
    outcome_.end = end;
    outcome_.message = std::move(message);
    return false;
  }

  // A wait that did not get what it wanted.
  bool failed(ReadResult result, const std::string& waitingFor) {
    if (result == ReadResult::kLineLost) return fail(GameEnd::kLineLost, "");
    if (result == ReadResult::kLeft) return fail(GameEnd::kLeft, "");
    return fail(GameEnd::kFailed,
                "The door went silent while the client waited for " + waitingFor + ".");
  }

  // Called once the door's last line has begun: the game is over.
  bool lastLine() {
    LastLine line = link_.readLastLine();
    outcome_.end = GameEnd::kSessionOver;
    outcome_.message = std::move(line.message);
    outcome_.following = std::move(line.following);
    return false;
  }

  // A read that brought no byte for what the client waited for.
  bool notRead(ReadResult r, const std::string& waitingFor) {
    if (r == ReadResult::kLastLine) return lastLine();
    return failed(r, waitingFor);
  }

  // A byte of a message; false when the game is over instead.
  bool nextOf(const std::string& what, Micros deadline, char* byte) {
    const ReadResult r = link_.nextGameByte(deadline, byte);
    return r == ReadResult::kOk || notRead(r, what);
  }

  // Reads until text has come; the door's last line instead ends the game.
  bool expect(const std::string& text, const std::string& what) {
    const Micros deadline = platform_.now() + DoorLink::kReplyMicros;
    std::string got;
    for (;;) {
      char byte = 0;
      if (!nextOf(what, deadline, &byte)) return false;
      got += byte;
      if (got.ends_with(text)) return true;
      if (got.size() > 4096) got.erase(0, 2048);
    }
  }

  // Exactly n bytes of a message.
  bool takeMessage(size_t n, const std::string& what, std::string* bytes) {
    const Micros deadline = platform_.now() + DoorLink::kReplyMicros;
    bytes->clear();
    while (bytes->size() < n) {
      char byte = 0;
      if (!nextOf(what, deadline, &byte)) return false;
      *bytes += byte;
    }
    return true;
  }

  // The bytes that came meanwhile, without waiting: true for each byte in
  // *byte; false once they are used up (*ended: the game is over).
  bool arrived(char* byte, bool* ended) {
    const ReadResult r = link_.nextGameByte(0, byte);
    *ended = r != ReadResult::kOk && r != ReadResult::kTimedOut;
    if (*ended) notRead(r, "");
    return r == ReadResult::kOk;
  }

  void send(std::string_view text) { link_.send(text); }

  transfer::TransferServices transferServices() {
    return transfer::TransferServices{
        serial_, s_.files, video_, platform_, std::nullopt, [this] { return platform_.leaving(); }};
  }

  // A transfer's progress on the status line.
  static transfer::TransferProgress onStatusLine(std::string caption) {
    return {std::move(caption), 10, 96, 24, 79};
  }

  // A transfer that did not complete; the door's side decides what follows.
  bool transferAbandoned() {
    if (platform_.leaving()) return fail(GameEnd::kLeft, "");
    if (!serial_.carrierPresent()) return fail(GameEnd::kLineLost, "");
    return fail(GameEnd::kFailed, "The door did not start its file transfer.");
  }

  void status(const std::string& text) { serial::showStatusLine(video_, text, 10, 96, 24, 79); }

  // --- the terminal's size ---

  // A terminal smaller than the game's 80 x 25 would show a clipped game:
  // the caller is told so, in lines short enough for any terminal, until it
  // is resized (the screen then comes back as it was) or the caller leaves.
  // Meanwhile the door's words wait on the line.
  bool roomForTheGame() {
    std::optional<platform::TerminalSize> size = platform_.console().terminalSize();
    if (!size || size->holdsScreen()) return true;
    display::ScreenImage saved;
    video_.getBlock(1, 1, 25, 80, saved.bytes.data());
    while (size && !size->holdsScreen()) {
      {
        display::DirectVideo::PresentBatch batch(video_);
        video_.clearScreen();
        video_.printAt("Talvenik Box needs", 1, 1, 0x0F);
        video_.printAt("80 x 25 to play;", 2, 1, 0x0F);
        video_.printAt("this terminal is " + std::to_string(size->columns) + " x " +
                           std::to_string(size->rows) + ".",
                       3, 1, 0x07);
        video_.printAt("Make it larger,", 4, 1, 0x07);
        video_.printAt("or Ctrl-] leaves.", 5, 1, 0x07);
      }
      const platform::TerminalSize shown = *size;
      while (size && size->columns == shown.columns && size->rows == shown.rows) {
        // No key plays while the game cannot be seen; Ctrl-] leaves.
        while (std::optional<platform::Key> key = platform_.console().readKey()) {
          if (key->character == kLeaveKey) return fail(GameEnd::kLeft, "");
        }
        if (!serial_.carrierPresent()) return fail(GameEnd::kLineLost, "");
        platform_.wait(platform_.now() + kSecond / 4);
        size = platform_.console().terminalSize();
      }
    }
    video_.putBlock(1, 1, 25, 80, 80, saved.bytes.data());
    return true;
  }

  // --- the dialogue ---

  bool dialogue() {
    video_.clearScreen();
    status("Talvenik Box: the door is starting the game");
    // The title the sysop sees meanwhile; the door's words wait on the line.
    board_view::showTitle(video_, s_.random, imageOf(embeddedScreen(installation::Screen::kTitle)),
                          platform_.localTime());
    if (!expect(kVersionWord, "the door's version")) return false;
    board_view::showVersionOnTitle(video_, kVersionWord);
    send("ver");
    std::string field;
    if (!takeMessage(kBoardFieldLength, "the board's name", &field)) return false;
    boardField_ = field;
    board_view::showBoardOnTitle(video_, printable(field));
    files_.setBoard(field);
    send("bbs");
    if (!expect(kSynch, "the score exchange")) return false;
    if (!exchangeScores()) return false;
    return choosePuzzle();
  }

  bool exchangeScores() {
    // The caller's own tables, carried from board to board; damaged slots
    // are not sent on.
    callerScores_ = files_.callerScores();
    const std::string mine = puzzle::encodeScoreFile(callerScores_, s_.protocol.scoreKey);
    tables_ = callerScores_;
    const transfer::SendResult sent =
        transfer::sendBytes(transferServices(), mine, onStatusLine("Sending score file"));
    if (sent == transfer::SendResult::kAbandoned) return transferAbandoned();
    std::string got;
    const transfer::ReceiveResult result =
        transfer::receiveBytes(transferServices(), &got, onStatusLine("Receiving score file"));
    if (result == transfer::ReceiveResult::kAbandoned) return transferAbandoned();
    // The door goes on whatever became of this transfer: so does the client,
    // with its own file as it was.
    if (result == transfer::ReceiveResult::kComplete) storeScoreFile(got);
    return true;
  }

  // A received score file is merged into the caller's only when it is whole.
  void storeScoreFile(const std::string& got) {
    if (!isDoorScoreFile(got, s_.protocol.scoreKey)) {
      status("The door's score file was damaged; yours is kept as it was");
      return;
    }
    const std::string file = got.substr(0, puzzle::kScoreFileLength);
    tables_ = puzzle::readScoreFile(file, s_.protocol.scoreKey);
    mergeDoorScores(callerScores_, file, s_.protocol.scoreKey);
    if (!files_.keepCallerScores(callerScores_)) {
      status("The client could not keep the new scores");
    }
  }

  bool choosePuzzle() {
    // The caller's unfinished puzzle for this board, when it and its picture
    // are whole.
    std::optional<ContinuableGame> saved = files_.continuableGame();
    bool continuing = false;
    if (saved) {
      status("Do you wish to continue the old puzzle ? (Y/n)");
      std::optional<platform::Key> key;
      const Micros deadline = platform_.now() + kQuestionMicros;
      while (!key && platform_.now() < deadline) {
        if (!serial_.carrierPresent()) return fail(GameEnd::kLineLost, "");
        key = platform_.console().readKey();
        if (!key) platform_.wait(deadline);
      }
      if (key && key->character == kLeaveKey) return fail(GameEnd::kLeft, "");
      // Any key but N, Enter and none included, continues, as at the board.
      continuing = !key || (key->character != 'n' && key->character != 'N');
    }
    if (!continuing) {
      send("NO");
    } else {
      send("OK");
      // "OK" and "send" must not reach the door in one batch.
      platform_.sleepFor(kSecond);
      const transfer::SendResult result = transfer::sendBytes(
          transferServices(), saved->kept.record, onStatusLine("Sending old puzzle"));
      if (result == transfer::SendResult::kAbandoned) return transferAbandoned();
    }
    // Next: "SYNCH" for a continued puzzle, or the name of a new picture.
    std::string message;
    const Micros deadline = platform_.now() + DoorLink::kReplyMicros;
    while (message.size() < puzzle::kPictureNameLength && !(continuing && message == kSynch)) {
      char byte = 0;
      if (!nextOf("the picture", deadline, &byte)) return false;
      message += byte;
    }
    if (continuing && message == kSynch) {
      game_ = saved->game;
      pictureFile_ = saved->kept.picture;
      picture_ = imageOf(pictureFile_);
      pictureName_ = saved->game.pictureName;
      showPicture();
      return answerSynch(/*alreadyHeard=*/true);
    }
    return receivePicture(message);
  }

  bool receivePicture(const std::string& nameField) {
    const std::string name = toolbox::trimBlanks(nameField);
    if (!puzzle::isPlainFileName(name)) {
      return fail(GameEnd::kFailed, "The door named no picture file a door sends.");
    }
    pictureName_ = name;
    send(kPictureReady);
    std::string got;
    const transfer::ReceiveResult result =
        transfer::receiveBytes(transferServices(), &got, onStatusLine("Receiving picture file"));
    if (result == transfer::ReceiveResult::kAbandoned) return transferAbandoned();
    const bool complete = result == transfer::ReceiveResult::kComplete;
    // A picture file is a few thousand bytes; a longer one is none a door sends.
    const std::optional<size_t> length =
        complete && got.size() <= kPictureTransferLimit ? pictureFileLength(got) : std::nullopt;
    if (!length) {
      return fail(GameEnd::kFailed, complete
                                        ? "The door's picture " + name + " is not a screen image."
                                        : "The picture " + name + " did not come through.");
    }
    pictureFile_ = got.substr(0, *length);
    picture_ = imageOf(pictureFile_);
    showPicture();
    return answerSynch(false);
  }

  void showPicture() { display::closeDoors(video_, picture_); }

  bool answerSynch(bool alreadyHeard) {
    if (!alreadyHeard && !expect(kSynch, "the picture's SYNCH")) return false;
    send(kSynch);
    board_view::showStartPrompt(video_);
    // The door empties its buffer once the answer is in, then waits for the
    // key: a key sent at once would be lost there.
    return anyKeyWait(platform_.now() + kFirstKeyDelayMicros);
  }

  // The caller's key (sent as a blank, which no wait takes for a command)
  // or the door's "X" ends it.
  bool anyKeyWait(Micros keysFrom = 0) {
    for (;;) {
      // What came before a hang-up is read first: the door's last line.
      char byte = 0;
      bool ended = false;
      while (arrived(&byte, &ended)) {
        if (byte == puzzle::kLocalKeyEndedWait) return true;
      }
      if (ended) return false;
      if (platform_.now() < keysFrom) {
        platform_.waitForLine(keysFrom);  // keys stay queued meanwhile
        continue;
      }
      if (std::optional<platform::Key> key = platform_.console().readKey()) {
        if (key->character == kLeaveKey) return fail(GameEnd::kLeft, "");
        send(" ");
        return true;
      }
      platform_.wait(platform_.now() + kSecond);
    }
  }

  // --- the board ---

  void drawTile(int row, int column, int pictureOffset) {
    board_view::drawTile(video_, picture_, row, column, pictureOffset);
  }

  bool setUpBoard() {
    board_view::beginBoard(video_);
    if (game_) {
      board_ = game_->board;
      for (int p = 1; p <= puzzle::kTileCount; ++p) {
        drawTile(puzzle::screenRowOf(p), puzzle::screenColumnOf(p), board_.pictureOffset[p]);
      }
      secondsPlayed_ = game_->secondsPlayed;
    } else if (!receivePlacements()) {
      return false;
    }
    gameStart_ = platform_.sessionSeconds();
    return true;
  }

  bool receivePlacements() {
    board_ = puzzle::PuzzleBoard{};
    board_.tileAt[1] = puzzle::kHoleTile;
    std::array<bool, puzzle::kTileCount + 1> used{};
    for (int p = 2; p <= puzzle::kTileCount; ++p) {
      std::string digits;
      if (!takeMessage(2, "the tile placements", &digits)) return false;
      std::string tile;
      const Micros deadline = platform_.now() + DoorLink::kReplyMicros;
      for (;;) {
        char byte = 0;
        if (!nextOf("the tile placements", deadline, &byte)) return false;
        if (byte == puzzle::kAcknowledgement) break;
        tile += byte;
        if (tile.size() > 2) break;
      }
      const bool digitsOnly = !tile.empty() && std::all_of(tile.begin(), tile.end(), [](char c) {
        return c >= '0' && c <= '9';
      });
      const int r = digitsOnly && tile.size() <= 2 ? std::stoi(tile) : 0;
      if (digits != twoDigits(p) || r < 1 || r >= puzzle::kHoleTile || used[r]) {
        return fail(GameEnd::kFailed, "The door sent a tile placement no door sends.");
      }
      used[r] = true;
      board_.tileAt[p] = static_cast<int16_t>(r);
      board_.pictureOffset[p] = static_cast<int16_t>(puzzle::pictureOffsetOf(r));
      drawTile(puzzle::screenRowOf(p), puzzle::screenColumnOf(p), board_.pictureOffset[p]);
      send(digits);
    }
    puzzle::setHole(board_, 1);
    board_.direction = std::string(puzzle::kWest);
    board_.clockShown = -1;
    secondsPlayed_ = 0;
    return true;
  }

  // Play is timed by the session clock in whole seconds, as the door's is:
  // a step of the wall clock moves neither side's count.
  int32_t secondsPlayed() {
    return secondsPlayed_ + toolbox::elapsedSince(gameStart_, platform_.sessionSeconds());
  }

  void drawArrow() { board_view::drawArrow(video_, playGraphics_, board_); }

  void drawClock() {
    video_.printAt(toolbox::secondsToClock(secondsPlayed()), board_.holeScreenRow + 3,
                   board_.holeScreenColumn + 1, kClockAttribute);
  }

  // --- play ---

  enum class Turn { kGoOn, kSolved, kQuit, kStop };

  bool play() {
    for (;;) {
      drawArrow();
      Turn turn = Turn::kGoOn;
      if (!nextCommand(&turn)) return false;
      if (turn == Turn::kSolved) return win();
      if (turn == Turn::kQuit) return quit();
    }
  }

  // The caller's letter for a key, as the sysop's keys give the commands.
  static std::optional<char> letterForKey(platform::Key key) {
    if (key.character == 'e' || key.character == 'E') return 'E';
    if (key.character == 's' || key.character == 'S') return 'S';
    return puzzle::clientLetterFor(puzzle::codeForKey(key));
  }

  // One command, from the caller or the door, carried out. turn says how the
  // game goes on.
  bool nextCommand(Turn* turn) {
    Micros nextClock = 0;
    for (;;) {
      if (!roomForTheGame()) return false;
      if (board_.clockShown && platform_.now() >= nextClock) {
        drawClock();
        nextClock = platform_.now() + (kSecond - platform_.sessionMicros() % kSecond);
      }
      char byte = 0;
      bool ended = false;
      while (arrived(&byte, &ended)) {
        if (puzzle::kPlayLetters.find(byte) != std::string_view::npos) {
          // The sysop's command: applied, then acknowledged.
          send(std::string(1, puzzle::kAcknowledgement));
          return carryOut(byte, turn);
        }
        // ">" announces the last line; anything else is not for this wait.
      }
      if (ended) return false;
      if (std::optional<platform::Key> key = platform_.console().readKey()) {
        if (key->character == kLeaveKey) return fail(GameEnd::kLeft, "");
        if (std::optional<char> letter = letterForKey(*key)) {
          bool taken = false;
          if (!sendLetter(*letter, turn, &taken)) return false;
          if (taken) return carryOut(*letter, turn);
          // Not taken: the door's own command came first (carried out), or
          // the door takes none now and the caller may press again.
          return true;
        }
      }
      platform_.wait(board_.clockShown ? nextClock : platform_.now() + kSecond);
    }
  }

  // Sends the caller's letter until its FB comes. A letter of the door that
  // crosses it is carried out instead, and the caller's is not taken.
  bool sendLetter(char letter, Turn* turn, bool* taken) {
    for (int attempt = 0; attempt < kLetterTries; ++attempt) {
      send(std::string(1, letter));
      const Micros deadline = platform_.now() + kAcknowledgementMicros;
      for (;;) {
        char byte = 0;
        const ReadResult r = link_.nextGameByte(deadline, &byte);
        if (r == ReadResult::kTimedOut) break;
        if (r != ReadResult::kOk) return notRead(r, "the door's acknowledgement");
        if (byte == puzzle::kAcknowledgement) {
          *taken = true;
          return true;
        }
        if (puzzle::kPlayLetters.find(byte) != std::string_view::npos) {
          send(std::string(1, puzzle::kAcknowledgement));
          *taken = false;
          return carryOut(byte, turn);
        }
      }
    }
    *taken = false;  // the door is not taking commands: the caller may try again
    return true;
  }

  bool carryOut(char letter, Turn* turn) {
    *turn = Turn::kGoOn;
    if (const std::optional<puzzle::CommandCode> code = puzzle::codeForClientLetter(letter)) {
      if (const std::optional<std::string_view> direction = puzzle::directionFor(*code)) {
        board_.direction = std::string(*direction);
        return true;
      }
    }
    switch (letter) {
      case 'T':
        board_.clockShown = board_.clockShown ? 0 : -1;
        return true;
      case 'E':
        if (slide() && puzzle::isSolved(board_.tileAt, puzzle::kTileCount)) *turn = Turn::kSolved;
        return true;
      case 'Q':
        *turn = Turn::kQuit;
        return true;
      case 'H':
        return help();
      case 'S':
        return wholePicture();
      case 'C':
        return tileNumbers();
      default:
        return true;
    }
  }

  // The selected move with the door's five-step slide.
  bool slide() { return board_view::slideTile(video_, picture_, board_); }

  // What the caller's program knows for its help: the board and the time
  // played, where the door shows the caller's name and time left.
  std::string helpInfoLine() {
    std::string board = "BOARD: " + printable(toolbox::trimBlanks(boardField_));
    board.resize(33, ' ');
    return board + "PLAYED: " + toolbox::secondsToClock(secondsPlayed());
  }

  bool help() {
    display::ScreenImage saved;
    board_view::openHelp(video_, playGraphics_, board_view::HelpSide::kCaller, helpInfoLine(),
                         saved);
    if (!anyKeyWait()) return false;
    board_view::closeHelp(video_, picture_, saved,
                          board_view::chooseEffect(s_.random, board_view::kHelpEffects));
    return true;
  }

  bool wholePicture() {
    display::ScreenImage saved;
    const int effect = board_view::chooseEffect(s_.random, board_view::kPictureEffects);
    board_view::openWholePicture(video_, picture_, saved, effect);
    if (!anyKeyWait()) return false;
    board_view::closeWholePicture(video_, picture_, saved, effect);
    return true;
  }

  bool tileNumbers() {
    display::ScreenImage saved;
    board_view::openTileNumbers(video_, board_, saved);
    if (!anyKeyWait()) return false;
    board_view::restoreScreen(video_, saved);
    return true;
  }

  // --- the end of the game ---

  bool quit() {
    // The unfinished game and its picture, for the next session.
    const std::string record = puzzle::scrambledSavedPuzzle(board_, secondsPlayed(), pictureName_,
                                                            s_.protocol.puzzleKey);
    if (!files_.keepGame({record, pictureFile_})) {
      status("The client could not keep the unfinished puzzle");
    }
    return true;
  }

  bool win() {
    const int32_t elapsed = secondsPlayed();
    const display::ScreenImage winScreen =
        imageOf(embeddedScreen(installation::Screen::kWinScreen));
    display::ScreenImage saved;
    board_view::showWinScreen(video_, winScreen, platform_.localTime(), elapsed, saved);
    // The game is over: the saved puzzle is spent.
    files_.forgetGame();
    std::string got;
    const transfer::ReceiveResult result =
        transfer::receiveBytes(transferServices(), &got, onStatusLine("Receiving score file"));
    if (result == transfer::ReceiveResult::kAbandoned) return transferAbandoned();
    if (result == transfer::ReceiveResult::kComplete) storeScoreFile(got);
    // The door's show, at the same time as the door's, so that both end on
    // the win screen together.
    if (!board_view::showWinShow(video_, saved, picture_,
                                 [this] { return !platform_.leaving(); })) {
      return fail(GameEnd::kLeft, "");
    }
    return true;
  }

  bool closingScreen() {
    const display::ScreenImage closing =
        imageOf(embeddedScreen(installation::Screen::kClosingScreen));
    const std::string board = printable(toolbox::trimBlanks(boardField_));
    board_view::showClosingScreen(
        video_, closing, board_view::closingHeading(platform_.localTime(), board), tables_);
    if (!anyKeyWait()) return false;
    // Only the door's last line ends it.
    for (const Micros deadline = platform_.now() + DoorLink::kReplyMicros;;) {
      char byte = 0;
      if (!nextOf("the door's last line", deadline, &byte)) return false;
    }
  }

  GameServices& s_;
  DoorLink& link_;
  ClientPlatform& platform_;
  serial::SerialDriver& serial_;
  display::DirectVideo& video_;
  display::ScreenImage playGraphics_;
  GameOutcome outcome_;
  BoardFiles files_;
  std::string boardField_;
  puzzle::ScoreTables tables_ = puzzle::freshScoreTables();        // the door's, as it shows them
  puzzle::ScoreTables callerScores_ = puzzle::freshScoreTables();  // what the client carries
  std::optional<puzzle::SavedGame> game_;
  std::string pictureFile_;
  std::string pictureName_;
  display::ScreenImage picture_;
  puzzle::PuzzleBoard board_;
  int32_t secondsPlayed_ = 0;
  int32_t gameStart_ = 0;  // second of the day
};

}  // namespace

GameOutcome playDoorGame(GameServices& services) { return DoorGame(services).run(); }

}  // namespace talvenik::client
