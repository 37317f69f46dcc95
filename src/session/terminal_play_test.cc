// Whole terminal games of the door on the simulated platform: the caller
// presses Enter at the intro box and plays in a terminal of their own (a
// model that answers the door's query), with no client on the line.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>

#include "platform/simulated_line.h"
#include "puzzle/commands.h"
#include "puzzle/saved_puzzle.h"
#include "puzzle/test_boards.h"
#include "terminal_play/caller_terminal_model.h"
#include "session/door_fixture.h"
#include "session/door_run.h"
#include "terminal_play/terminal_caller.h"
#include "terminal_play/terminal_query.h"
#include "terminal_play/terminal_render.h"
#include "session/terminal_saved_games.h"
#include "toolbox/text.h"

namespace talvenik::session {
namespace {

using platform::Micros;
using platform::kSecond;
// Far apart enough that every key reaches a door waiting for it.
constexpr Micros kKeyGap = 30 * kSecond;

class TerminalPlayTest : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    writeInstallation();
    platform_.simulatedConsole().pushText("");
    while (platform_.simulatedConsole().readKey()) {
    }
  }

  // The caller's terminal: takes what the door sends and answers its
  // cursor-position reports after a round trip. rows/columns: a terminal of
  // another size answers the far corner's report with its own.
  void callWith(terminal_play::CallerTerminalModel::Options options, int rows = 25, int columns = 80) {
    terminal_.emplace(options);
    lastFrame_.reset();
    peer_->onTransmit([this, rows, columns](uint8_t byte) {
      sent_ += static_cast<char>(byte);
      terminal_->feed(std::string(1, static_cast<char>(byte)));
      std::string answer = terminal_->takeAnswers();
      if (!answer.empty() && sent_.ends_with(terminal_play::kSizeProbe) && (rows != 25 || columns != 80)) {
        answer = "\x1b[" + std::to_string(rows) + ";" + std::to_string(columns) + "R";
      }
      if (!answer.empty()) peer_->deliverAt(platform_.now() + 40'000, answer);
    });
    // Every frame the sysop sees: while play mirrors, the caller's terminal
    // shows the frame before it once its bytes are all out.
    platform_.simulatedConsole().onPresent([this](const platform::VideoMemory& video) {
      const terminal_play::TerminalOutput* output = door_ ? door_->terminal().mirror.attached() : nullptr;
      if (output && output->framesSent() > 0 && !output->busy() && lastFrame_) {
        ++compared_;
        if (!looksShown(lastFrame_->data(), terminal_->cells())) ++differing_;
      }
      lastFrame_.emplace();
      std::memcpy(lastFrame_->data(), video.bytes(), platform::kVideoBytes);
    });
  }

  // Enter at the box after two seconds, then the keys one a kKeyGap.
  SessionEnded play(const std::vector<std::string>& keys) {
    Micros at = platform_.now() + 2 * kSecond;
    peer_->deliverAt(at, "\r");
    for (const std::string& key : keys) peer_->deliverAt(at += kKeyGap, key);
    return runDoor([](Door& door) { session::runDoor(door); });
  }

  // Every cell of the door's frame looks as the terminal shows it.
  static bool looksShown(const uint8_t* frame, const uint8_t* shown) {
    for (int cell = 0; cell < platform::kScreenCells; ++cell) {
      if (!terminal_play::sameLook(frame[cell * 2], frame[cell * 2 + 1], shown[cell * 2], shown[cell * 2 + 1])) {
        return false;
      }
    }
    return true;
  }

  std::string screenRow(int row) const {
    std::string text;
    for (int column = 0; column < 80; ++column) {
      text += static_cast<char>(terminal_->cells()[((row - 1) * 80 + column) * 2]);
    }
    return text;
  }

  std::filesystem::path savedGamePath() const {
    return dir_ / *terminalSavedGameFile("Ann Caller");
  }

  // The caller's kept game, or nothing.
  std::optional<puzzle::SavedGame> keptGame() {
    Door reader(platform_);
    reader.programDir = (dir_ / "").string();
    return puzzle::readSavedPuzzle(loadTerminalGame(reader, "Ann Caller"));
  }

  // Keeps board as the caller's game, as a call before this one did.
  void keepGame(const puzzle::PuzzleBoard& board) {
    Door keeper(platform_);
    keeper.programDir = (dir_ / "").string();
    ASSERT_TRUE(keepTerminalGame(keeper, "Ann Caller", board, 100, "FIG1.PUZ"));
  }

  std::shared_ptr<platform::SimulatedPeer> peer_ = platform::SimulatedPeer::attach(platform_);
  std::optional<terminal_play::CallerTerminalModel> terminal_;
  std::optional<std::array<uint8_t, platform::kVideoBytes>> lastFrame_;
  std::string sent_;
  int compared_ = 0;
  int differing_ = 0;
};

// A board with the hole in the middle, where every move slides a tile.
puzzle::PuzzleBoard holeInTheMiddle() {
  puzzle::PuzzleBoard board = puzzle::oneMoveFromSolved();
  std::swap(board.tileAt[20], board.tileAt[39]);
  puzzle::setHole(board, 20);
  return board;
}

// The board after the caller's command letters, as the door's rules play them.
puzzle::PuzzleBoard afterMoves(puzzle::PuzzleBoard board, std::string_view letters) {
  for (const char letter : letters) {
    const puzzle::Command& command = *puzzle::commandForLetter(letter);
    if (command.action == puzzle::Action::kSelect) {
      board.direction = command.direction;
    } else {
      puzzle::applyMove(board);
    }
  }
  return board;
}

const std::vector<std::string> kQuitGame = {" ", "\x1b[B", "6", "h", " ", "s", " ", "Q", " "};

TEST_F(TerminalPlayTest, EachTerminalSeesTheSysopsScreenAndKeepsItsGameOnQuit) {
  struct Case {
    const char* name;
    terminal_play::CallerTerminalModel::Options options;
  };
  const Case cases[] = {
      {"UTF-8, pending wrap", {terminal_play::CallerTerminalModel::Wrap::kPending, true, true}},
      {"CP437, wrap at once", {terminal_play::CallerTerminalModel::Wrap::kAtOnce, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(savedGamePath());
    sent_.clear();
    compared_ = differing_ = 0;
    callWith(c.options);
    const SessionEnded end = play(kQuitGame);
    EXPECT_EQ("Returning to Test Board", end.message);
    EXPECT_GT(compared_, 50);
    EXPECT_EQ(0, differing_);
    EXPECT_EQ(0, terminal_->scrolls());
    // Nothing of the client's protocol went out.
    EXPECT_EQ(std::string::npos, sent_.find("TBOXGO"));
    EXPECT_EQ(std::string::npos, sent_.find("SYNCH"));
    // The last frame whole, the cursor back, then the last line.
    EXPECT_TRUE(sent_.ends_with("\x1b[0m\x1b[?25h\x1b[23H\x1b[0CReturning to Test Board\r\n"))
        << toolbox::trimBlanks(sent_.substr(sent_.size() - 80));
    EXPECT_TRUE(terminal_->cursorVisible());
    EXPECT_EQ("Returning to Test Board", screenRow(23).substr(1, 23));
    // The caller's game is kept by the door; the sysop's is not touched.
    EXPECT_EQ(119u, readFile(savedGamePath().filename().string()).size());
    EXPECT_FALSE(std::filesystem::exists(dir_ / "UTIL9.TB"));
  }
}

TEST_F(TerminalPlayTest, TheSecondCallContinuesTheSavedGameAndItsWinIsScoredAndForgotten) {
  callWith({terminal_play::CallerTerminalModel::Wrap::kPending, true, true});
  play(kQuitGame);
  ASSERT_TRUE(std::filesystem::exists(savedGamePath()));

  // Make the kept game one move from solved, as if played on.
  puzzle::PuzzleBoard board = puzzle::oneMoveFromSolved();
  door_->board = board;
  ASSERT_TRUE(keepTerminalGame(*door_, "Ann Caller", board, 754, "FIG1.PUZ"));

  sent_.clear();
  compared_ = differing_ = 0;
  callWith({terminal_play::CallerTerminalModel::Wrap::kPending, true, true});
  bool asked = false;
  platform_.simulatedConsole().onPresent([&](const platform::VideoMemory& video) {
    std::string row;
    for (int c = 0; c < 80; ++c) row += static_cast<char>(video.bytes()[(23 * 80 + c) * 2]);
    asked = asked || row.find("continue the old puzzle") != std::string::npos;
  });
  // Enter answers the question, Space starts, the arrow solves, two keys.
  const SessionEnded end = play({"\r", " ", "\x1b[C", "\r", " "});
  EXPECT_EQ("Returning to Test Board", end.message);
  EXPECT_TRUE(asked);
  EXPECT_FALSE(std::filesystem::exists(savedGamePath()));
  const std::string& local = door_->scores.localTable[0];
  EXPECT_EQ("Ann Caller", toolbox::trimBlanks(local.substr(9)));
  const int seconds = std::stoi(local.substr(3, 2)) * 60 + std::stoi(local.substr(6, 2));
  EXPECT_GE(seconds, 754);
  EXPECT_NE(std::string::npos, door_->scores.table[0].find("Ann Caller"));
  EXPECT_NE(std::string::npos, readFile("B1.ANS").find("Ann Caller"));
  EXPECT_TRUE(sent_.ends_with("Returning to Test Board\r\n"));
}

TEST_F(TerminalPlayTest, AKeyboardTimeOutShowsTheLastFrameThenTheLastLine) {
  callWith({terminal_play::CallerTerminalModel::Wrap::kPending, true, true});
  const SessionEnded end = play({});  // Enter at the box, then no key
  EXPECT_EQ("Keyboard timeout. Returning to Test Board", end.message);
  EXPECT_EQ(0, differing_);
  // The door's own screen says it on row 25, as the sysop sees it.
  EXPECT_EQ(end.message, screenRow(25).substr(0, end.message.size()));
  EXPECT_TRUE(sent_.ends_with("\x1b[0m\x1b[?25h\x1b[23H\x1b[0C" + end.message + "\r\n"));
}

TEST_F(TerminalPlayTest, ATerminalTooSmallIsToldWhyAndReturned) {
  callWith({terminal_play::CallerTerminalModel::Wrap::kPending, true, true}, 24, 80);
  const SessionEnded end = play({});
  EXPECT_EQ("Returning to Test Board", end.message);
  // The line says it and nothing else, whatever the box left there.
  const std::string why = "Your terminal shows 80 x 24; Talvenik Box needs at least 80 x 25.";
  int rows = 0;
  for (int row = 1; row <= 25; ++row) {
    if (!screenRow(row).starts_with(why)) continue;
    ++rows;
    EXPECT_EQ(why + std::string(80 - why.size(), ' '), screenRow(row));
  }
  EXPECT_EQ(1, rows);
  EXPECT_EQ(std::string::npos, sent_.find("\x1b[?25l"));  // play never began
  EXPECT_FALSE(std::filesystem::exists(savedGamePath()));
}

TEST_F(TerminalPlayTest, AHangUpDuringPlayEndsAtOnceWithNothingSentAfter) {
  callWith({terminal_play::CallerTerminalModel::Wrap::kPending, true, true});
  // Hung up while the door waits for the second move.
  const Micros hangUp = platform_.now() + 2 * kSecond + 2 * kKeyGap + kSecond;
  peer_->dropCarrierAt(hangUp);
  const SessionEnded end = play({" ", "\x1b[B", "6", "Q", " "});
  EXPECT_EQ("", end.message);
  EXPECT_LT(platform_.now(), hangUp + 2 * kSecond);
  for (const platform::SimulatedPeer::Sent& sent : peer_->sent()) EXPECT_LT(sent.at, hangUp);
  EXPECT_TRUE(std::filesystem::exists(savedGamePath()));
}

TEST_F(TerminalPlayTest, TheSysopsKeysTypedAheadAreNotPlayedOnceTheCallerHungUp) {
  callWith({terminal_play::CallerTerminalModel::Wrap::kPending, true, true});
  // While the door waits for the second move the sysop types ahead a string
  // of slides, and the caller hangs up just after.
  const Micros typed = platform_.now() + 2 * kSecond + 2 * kKeyGap + kSecond;
  platform_.at(typed, [this] { platform_.simulatedConsole().pushText("\r\r\r\r\r\r\r\rQ "); });
  const Micros hangUp = typed + 100'000;
  peer_->dropCarrierAt(hangUp);
  puzzle::PuzzleBoard beforeTheKeys;
  platform_.at(typed - 1, [&] { beforeTheKeys = door_->board; });
  const SessionEnded end = play({" ", "\x1b[B", "6", "Q", " "});
  EXPECT_EQ("", end.message);
  EXPECT_LT(platform_.now(), hangUp + 2 * kSecond);
  // The game is kept with the one slide under way at the hang-up, no other.
  ASSERT_TRUE(keptGame());
  EXPECT_EQ(afterMoves(beforeTheKeys, "E").tileAt, keptGame()->board.tileAt);
}

TEST_F(TerminalPlayTest, AHangUpDuringTheWinningSlideStillScoresTheWinAndEndsAtOnce) {
  callWith({terminal_play::CallerTerminalModel::Wrap::kPending, true, true});
  door_ = std::make_unique<Door>(platform_);
  door_->programDir = (dir_ / "").string();
  ASSERT_TRUE(keepTerminalGame(*door_, "Ann Caller", puzzle::oneMoveFromSolved(), 754, "FIG1.PUZ"));
  // Enter continues the game, Space starts, the arrow and Enter make the
  // winning slide: the caller hangs up while the tile slides.
  const Micros hangUp = platform_.now() + 2 * kSecond + 4 * kKeyGap + 100'000;
  peer_->dropCarrierAt(hangUp);
  const SessionEnded end = play({"\r", " ", "\x1b[C", "\r"});
  EXPECT_EQ("", end.message);
  EXPECT_LT(platform_.now(), hangUp + 2 * kSecond);
  EXPECT_EQ("Ann Caller", toolbox::trimBlanks(door_->scores.localTable[0].substr(9)));
  EXPECT_NE(std::string::npos, readFile("B1.ANS").find("Ann Caller"));
  EXPECT_FALSE(std::filesystem::exists(savedGamePath()));
}

// The closing screen's doors take two seconds and read no line: a caller who
// hangs up during them is let go at once, the game kept.
TEST_F(TerminalPlayTest, AHangUpDuringTheClosingScreensDoorsEndsAtOnce) {
  callWith({terminal_play::CallerTerminalModel::Wrap::kPending, true, true});
  const Micros hangUp = platform_.now() + 2 * kSecond + 2 * kKeyGap + 500'000;  // Q + 0.5 s
  peer_->dropCarrierAt(hangUp);
  const SessionEnded end = play({" ", "Q", " "});
  EXPECT_EQ("", end.message);
  EXPECT_LT(platform_.now(), hangUp + 200'000);
  for (const platform::SimulatedPeer::Sent& sent : peer_->sent()) EXPECT_LT(sent.at, hangUp);
  EXPECT_TRUE(std::filesystem::exists(savedGamePath()));
}

TEST_F(TerminalPlayTest, KeysTypedAheadArePlayedInTheOrderTyped) {
  const std::vector<std::string> moves = {"\x1b[C", "\r", "\x1b[B", "\r",
                                          "\x1b[D", "\r", "\x1b[A", "\r"};
  struct Case {
    const char* name;
    int32_t baud;   // the line's pace; 0: as fast as the door writes
    Micros keyGap;  // 0: the eight keys in one write
  };
  const Case cases[] = {{"one write", 0, 0}, {"100 ms a key at 9600 bps", 9600, 100'000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    keepGame(holeInTheMiddle());
    // The caller's rate as the board tells it, where the line is paced.
    std::vector<std::string> drop = dropLines();
    if (c.baud != 0) drop[1] = std::to_string(c.baud);
    writeLines("DOOR.SYS", drop);
    callWith({terminal_play::CallerTerminalModel::Wrap::kPending, true, true});
    peer_->setTransmitPace(c.baud);
    // Enter at the box, Enter continues the kept game, Space starts it.
    Micros at = platform_.now() + 2 * kSecond;
    peer_->deliverAt(at, "\r");
    peer_->deliverAt(at += kKeyGap, "\r");
    peer_->deliverAt(at += kKeyGap, " ");
    at += kKeyGap;
    std::string burst;
    for (const std::string& key : moves) {
      if (c.keyGap == 0) {
        burst += key;
      } else {
        peer_->deliverAt(at += c.keyGap, key);
      }
    }
    if (c.keyGap == 0) peer_->deliverAt(at, burst);
    peer_->deliverAt(at += kKeyGap, "Q");
    peer_->deliverAt(at += kKeyGap, " ");
    EXPECT_EQ("Returning to Test Board",
              runDoor([](Door& door) { session::runDoor(door); }).message);
    const std::optional<puzzle::SavedGame> kept = keptGame();
    ASSERT_TRUE(kept);
    EXPECT_EQ(afterMoves(holeInTheMiddle(), "REDELEUE").tileAt, kept->board.tileAt);
  }
}

TEST_F(TerminalPlayTest, EveryEndButAWinKeepsTheGameAsItThenIs) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;  // after the first move
    const char* moves;              // the letters the kept board has played
    bool hangUp = true;             // a hang-up 5 s after the last key
    int32_t secondsLeft = 3600;
    const char* message = "";
  };
  const Case cases[] = {
      {"waiting for a move", {}, "RE"},
      {"during a slide", {"\x1b[B\r"}, "REDE"},
      {"in help", {"h"}, "RE"},
      {"in the whole picture", {" "}, "RE"},
      {"in the tile numbers", {"c"}, "RE"},
      {"keyboard time-out", {}, "RE", false, 3600, "Keyboard timeout. Returning to Test Board"},
      {"on-line time over",
       {},
       "RE",
       false,
       200,
       "Your on-line time has expired.  Returning to Test Board"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    keepGame(holeInTheMiddle());
    std::vector<std::string> drop = dropLines();
    drop[17] = std::to_string(c.secondsLeft);
    writeLines("DOOR.SYS", drop);
    peer_ = platform::SimulatedPeer::attach(platform_);
    callWith({terminal_play::CallerTerminalModel::Wrap::kPending, true, true});
    // Enter at the box, Enter continues the kept game, Space starts it, one move.
    Micros at = platform_.now() + 2 * kSecond;
    const Micros firstKey = at;
    for (const char* key : {"\r", "\r", " ", "\x1b[C", "\r"}) {
      peer_->deliverAt(at, key);
      at += kKeyGap;
    }
    for (const std::string& key : c.keys) peer_->deliverAt(at += kKeyGap, key);
    Micros endsBy = at + 360 * kSecond;
    if (c.hangUp) {
      peer_->dropCarrierAt(at + 5 * kSecond);
      endsBy = at + 7 * kSecond;
    }
    EXPECT_EQ(c.message, runDoor([](Door& door) { session::runDoor(door); }).message);
    EXPECT_LT(platform_.now(), endsBy);
    const std::optional<puzzle::SavedGame> kept = keptGame();
    ASSERT_TRUE(kept);
    EXPECT_EQ(afterMoves(holeInTheMiddle(), c.moves).tileAt, kept->board.tileAt);
    // The 100 s played before, and this call's play up to its end.
    const int32_t played = static_cast<int32_t>((platform_.now() - firstKey) / kSecond);
    EXPECT_GE(kept->secondsPlayed, 100 + played - 70);
    EXPECT_LE(kept->secondsPlayed, 100 + played);
  }
}

TEST_F(TerminalPlayTest, AGameKeptAtAHangUpIsContinuedFromThereAndWon) {
  // One move from solved once the hole is back: the first call makes the
  // move away and hangs up; the second makes the move back and wins.
  puzzle::PuzzleBoard away = puzzle::oneMoveFromSolved();
  away.direction = puzzle::Direction::kNorth;
  ASSERT_TRUE(puzzle::applyMove(away));
  keepGame(away);
  callWith({terminal_play::CallerTerminalModel::Wrap::kPending, true, true});
  Micros at = platform_.now() + 2 * kSecond;
  for (const char* key : {"\r", "\r", " ", "\x1b[B", "\r"}) {
    peer_->deliverAt(at, key);
    at += kKeyGap;
  }
  peer_->dropCarrierAt(at);
  EXPECT_EQ("", runDoor([](Door& door) { session::runDoor(door); }).message);
  ASSERT_TRUE(keptGame());
  EXPECT_EQ(puzzle::oneMoveFromSolved().tileAt, keptGame()->board.tileAt);

  peer_ = platform::SimulatedPeer::attach(platform_);
  callWith({terminal_play::CallerTerminalModel::Wrap::kPending, true, true});
  const SessionEnded end = play({"\r", " ", "\x1b[C", "\r", " "});
  EXPECT_EQ("Returning to Test Board", end.message);
  EXPECT_EQ("Ann Caller", toolbox::trimBlanks(door_->scores.localTable[0].substr(9)));
  EXPECT_FALSE(keptGame());
}

// Frames go out no faster than the caller's connection carries them: DOOR.SYS
// line 2, not the port's rate of line 5, where the board gives it.
TEST_F(TerminalPlayTest, FramesArePacedByTheCallersRate) {
  struct Case {
    const char* callerRate;  // DOOR.SYS line 2
    int32_t paced;           // the rate the gaps between frames follow
  };
  const Case cases[] = {{"2400", 2400}, {"0", 38400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.callerRate);
    std::vector<std::string> drop = dropLines();
    drop[1] = c.callerRate;
    drop[4] = "38400";
    writeLines("DOOR.SYS", drop);
    std::filesystem::remove(savedGamePath());
    peer_ = platform::SimulatedPeer::attach(platform_);
    sent_.clear();
    callWith({terminal_play::CallerTerminalModel::Wrap::kPending, true, true});
    EXPECT_EQ("Returning to Test Board", play(kQuitGame).message);
    // The writes from the start of play on, each at one instant.
    struct Write {
      Micros at;
      size_t bytes;
    };
    std::vector<Write> writes;
    const size_t begin = sent_.find("\x1b[?25l");
    ASSERT_NE(std::string::npos, begin);
    const std::vector<platform::SimulatedPeer::Sent>& sent = peer_->sent();
    for (size_t i = begin; i < sent.size(); ++i) {
      if (writes.empty() || writes.back().at != sent[i].at) writes.push_back({sent[i].at, 0});
      ++writes.back().bytes;
    }
    ASSERT_GT(writes.size(), 20u);
    Micros shortest = INT64_MAX;  // the gap after a write, as a share of its time on the wire
    for (size_t i = 0; i + 1 < writes.size(); ++i) {
      const Micros onWire = static_cast<Micros>(writes[i].bytes) * 10 * kSecond / c.paced;
      shortest = std::min(shortest, (writes[i + 1].at - writes[i].at) * 100 / onWire);
    }
    EXPECT_GE(shortest, 99);
    EXPECT_LT(shortest, 16 * 100);  // not paced by a slower rate either
  }
}

TEST_F(TerminalPlayTest, TheHelpListsTheTerminalCallersOwnKeys) {
  callWith({terminal_play::CallerTerminalModel::Wrap::kPending, true, true});
  std::string helpRows;
  platform_.simulatedConsole().onPresent([&](const platform::VideoMemory& video) {
    for (int row = 14; row <= 17; ++row) {
      for (int c = 0; c < 80; ++c) helpRows += static_cast<char>(video.bytes()[(row * 80 + c) * 2]);
    }
  });
  play(kQuitGame);
  EXPECT_NE(std::string::npos, helpRows.find("quit (kept for next time)"));
  EXPECT_NE(std::string::npos, helpRows.find("Ctrl-L"));
  EXPECT_EQ(std::string::npos, helpRows.find("a local game is saved"));
  EXPECT_EQ(std::string::npos, helpRows.find("before play: back to the board"));
  EXPECT_EQ(std::string::npos, helpRows.find("The caller's program sends"));
}

// A terminal that lost its screen (a window resized) is drawn again whole on
// a new size reported by the line, or on Ctrl-L.
TEST_F(TerminalPlayTest, AResizeReportOrCtrlLDrawsAGarbledScreenAgain) {
  struct Case {
    const char* name;
    bool resize;
    const char* key;  // delivered after the garbling, or nothing
    bool redrawn;
  };
  const Case cases[] = {
      {"neither", false, nullptr, false},
      {"a new size", true, nullptr, true},
      {"Ctrl-L", false, "\x0c", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(savedGamePath());
    peer_ = platform::SimulatedPeer::attach(platform_);
    peer_->reportWindowSize({80, 25});
    callWith({terminal_play::CallerTerminalModel::Wrap::kPending, true, true});
    // While the door waits for the second move, the terminal loses its screen.
    const Micros garbled = platform_.now() + 2 * kSecond + 2 * kKeyGap + kSecond;
    platform_.at(garbled, [this] { terminal_->feed("\x1b[0m\x1b[2J"); });
    if (c.resize) peer_->reportWindowSizeAt(garbled + 100'000, {100, 30});
    if (c.key) peer_->deliverAt(garbled + 100'000, c.key);
    bool shown = false;
    platform_.at(garbled + 5 * kSecond,
                 [&] { shown = lastFrame_ && looksShown(lastFrame_->data(), terminal_->cells()); });
    EXPECT_EQ("Returning to Test Board", play({" ", "\x1b[B", "6", "Q", " "}).message);
    EXPECT_EQ(c.redrawn, shown);
  }
}

// On a slow call the title and the picture's doors would take many times
// their length to reach the caller: the caller's first screen after the box
// is the picture. A fast one sees the title.
TEST_F(TerminalPlayTest, ASlowCallerIsSparedTheTitle) {
  const std::pair<const char*, bool> cases[] = {{"2400", false}, {"38400", true}};
  for (const auto& [rate, titleSent] : cases) {
    SCOPED_TRACE(rate);
    std::vector<std::string> drop = dropLines();
    drop[1] = rate;
    writeLines("DOOR.SYS", drop);
    std::filesystem::remove(savedGamePath());
    peer_ = platform::SimulatedPeer::attach(platform_);
    sent_.clear();
    compared_ = differing_ = 0;
    callWith({terminal_play::CallerTerminalModel::Wrap::kPending, true, true});
    EXPECT_EQ("Returning to Test Board", play(kQuitGame).message);
    EXPECT_EQ(titleSent, sent_.find(std::string(40, 'T')) != std::string::npos);
    EXPECT_NE(std::string::npos, sent_.find(std::string(40, 'P')));  // the picture
    EXPECT_EQ(0, differing_);
  }
}

}  // namespace
}  // namespace talvenik::session
