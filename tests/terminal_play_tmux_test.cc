// The built door played in a caller's own terminal: a tmux pane (UTF-8) on
// the door's pty through the caller's line relay, the pane's screen read
// back with its colours and held against the door's video memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "puzzle/activation_box.h"
#include "puzzle/protocol_constants.h"
#include "puzzle/saved_puzzle.h"
#include "puzzle/score_file.h"
#include "puzzle/test_boards.h"
#include "session/terminal_query.h"
#include "session/terminal_render.h"
#include "session/terminal_saved_games.h"
#include "tests/caller_pane.h"
#include "tests/door_process.h"
#include "toolbox/text.h"

namespace talvenik::tests {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kBoard = "Talvenik Test Board";  // the default installation's
const puzzle::ProtocolConstants kProtocol;

std::string row(const Cells& cells, int r, int column = 1, int length = 80) {
  std::string text;
  for (int i = 0; i < length && cells.size() == platform::kVideoBytes; ++i) {
    text += cells[static_cast<size_t>(((r - 1) * 80 + column - 1 + i) * 2)];
  }
  return text;
}
// The characters of all 25 rows, one after the other.
std::string screenText(const Cells& cells) {
  std::string text;
  for (int r = 1; r <= 25; ++r) text += row(cells, r);
  return text;
}
bool prompting(const Cells& cells) {
  return row(cells, 25).find("Press any key to continue.") != std::string::npos;
}
bool askingToContinue(const Cells& cells) {
  return row(cells, 24).find("Do you wish to continue the old puzzle ? (Y/n)") != std::string::npos;
}

// Whether bytes are well-formed UTF-8 throughout.
bool wellFormedUtf8(const std::string& bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    const size_t length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 0;
    if (length == 0 || i + length > bytes.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<uint8_t>(bytes[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

// The cells of place p (1..40) of a screen of the board.
std::string tileCells(const Cells& cells, int place) {
  std::string out;
  const int top = (place - 1) / 8 * 5, left = (place - 1) % 8 * 10;
  for (int r = 0; r < 5; ++r)
    out += cells.substr(static_cast<size_t>(((top + r) * 80 + left) * 2), 20);
  return out;
}

// A caller's saved game one move from solved.
std::string savedGameOneMoveFromSolved(int secondsPlayed) {
  return puzzle::scrambledSavedPuzzle(puzzle::oneMoveFromSolved(), secondsPlayed, "FIG2.PUZ",
                                      kProtocol.puzzleKey);
}

// A pane's capture read as cells: tmux writes a bright foreground as bold
// where the door sent bold, and as 90..97 where the client drew it through
// curses; either is the PC's intensity bit, and goes with what turns it off.
TEST(PaneCellsTest, BrightAsBoldOrAsABrightColourIsTheIntensityBit) {
  const struct {
    const char* capture;
    uint8_t first, second;  // the attributes of the first two cells
  } cases[] = {
      {"\x1b[95m\x1b[47m\xE2\x96\x88\x1b[37mx", 0x7D, 0x77},  // a bright full block
      {"\x1b[96mA\x1b[36mB", 0x0B, 0x03},
      {"\x1b[1m\x1b[36mA\x1b[34mB", 0x0B, 0x09},  // bold stays across colours
      {"\x1b[1m\x1b[96mA\x1b[36mB", 0x0B, 0x0B},
      {"\x1b[96mA\x1b[0m\x1b[44mB", 0x0B, 0x17},
      {"\x1b[38;5;9mA\x1b[38;5;1mB", 0x0C, 0x04},
      {"\x1b[5m\x1b[93mA\x1b[25mB", 0x8E, 0x0E},
  };
  for (const auto& c : cases) {
    const Cells cells = paneCells(c.capture);
    EXPECT_EQ(c.first, static_cast<uint8_t>(cells[1])) << c.capture + 1;
    EXPECT_EQ(c.second, static_cast<uint8_t>(cells[3])) << c.capture + 1;
  }
}

class TerminalPlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxPane::available()) GTEST_SKIP() << "tmux is not installed";
  }

  // A door for a caller in the pane, its screen in the file "screen".
  // speed: what the board's drop file says of the line.
  void call(CallerPane& pane, const std::string& callerName = "Ann Caller",
            const std::string& speed = "19200") {
    const std::string line = pane.line();
    ASSERT_FALSE(line.empty()) << "the relay opened no line";
    door_.writeDropFile("COM1:", "3600", callerName, "1", speed);
    door_.start({{"TALVENIK_COM1", line}, {"TALVENIK_SCREEN", (door_.dir() / "screen").string()}});
  }
  Cells screen() { return door_.readFile("screen"); }

  // Waits until the door's screen satisfies the condition; false after the
  // time.
  bool eventually(const std::function<bool(const Cells&)>& condition, milliseconds timeout = 20s) {
    const auto end = Clock::now() + timeout;
    while (Clock::now() < end) {
      if (const Cells cells = screen(); cells.size() == platform::kVideoBytes && condition(cells)) {
        return true;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  // A caller's terminal as the tests drive it: keys typed by their tmux
  // names, its screen read back as cells, its text.
  struct Viewer {
    std::function<void(const std::string&)> type;
    std::function<Cells()> cells;
    std::function<std::string()> text;
    session::Charset charset = session::Charset::kUtf8;
  };
  static Viewer viewerOf(CallerPane& pane) {
    return {[&pane](const std::string& keys) { pane.type(keys); }, [&pane] { return pane.cells(); },
            [&pane] { return pane.text(); }};
  }

  // Waits until the door's screen has held still for 300 ms and the viewer
  // shows it cell for cell; empty then, else the difference left.
  std::string viewerShowsDoor(const Viewer& viewer, milliseconds timeout = 15s) {
    const auto end = Clock::now() + timeout;
    Cells last;
    auto since = Clock::now();
    std::string difference = "no screen";
    while (Clock::now() < end) {
      const Cells door = screen();
      if (door != last) {
        last = door;
        since = Clock::now();
      }
      difference = differenceFrom(viewer.cells(), door, viewer.charset);
      if (difference.empty() && Clock::now() - since >= 300ms) return "";
      std::this_thread::sleep_for(30ms);
    }
    return difference;
  }
  std::string paneShowsDoor(CallerPane& pane, milliseconds timeout = 15s) {
    return viewerShowsDoor(viewerOf(pane), timeout);
  }
  // Types a key and waits for the door's screen to change and the viewer to
  // show it.
  std::string typeAndCompare(const Viewer& viewer, const std::string& key) {
    const Cells before = screen();
    viewer.type(key);
    eventually([&](const Cells& s) { return s != before; }, 3s);
    return viewerShowsDoor(viewer);
  }
  std::string typeAndCompare(CallerPane& pane, const std::string& key) {
    return typeAndCompare(viewerOf(pane), key);
  }
  bool returned(const Viewer& viewer, milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    do {
      if (viewer.text().find("Returning to " + kBoard) != std::string::npos) return true;
      std::this_thread::sleep_for(30ms);
    } while (Clock::now() < end);
    return false;
  }

  std::filesystem::path callerGame(const std::string& name = "Ann Caller") {
    return door_.dir() / session::terminalSavedGameFile(name).value();
  }
  std::optional<puzzle::SavedGame> savedGame(const std::string& name = "Ann Caller") {
    std::string record = fileContents(callerGame(name).string());
    if (record.size() != 119) return std::nullopt;
    toolbox::scrambleText(record, kProtocol.puzzleKey);
    return puzzle::readSavedPuzzle(record);
  }
  bool showsBoard(const Cells& cells, const puzzle::SavedGame& game) {
    const std::string picture = door_.readFile(game.pictureName).substr(7, 4000);
    for (int p = 1; p <= 40; ++p) {
      if (p == game.board.holePosition) continue;
      if (tileCells(cells, p) != tileCells(picture, game.board.tileAt[p])) return false;
    }
    return true;
  }
  // Past the picture's prompts to the kept board, goOn pressing the key at
  // each; whether the board of game shows in the end.
  bool reachTheBoard(const puzzle::SavedGame& game, const std::function<void()>& goOn) {
    for (int i = 0; i < 5 && !showsBoard(screen(), game); ++i) {
      if (eventually(prompting, 5s)) goOn();
      eventually([&](const Cells& s) { return showsBoard(s, game); }, 5s);
    }
    return showsBoard(screen(), game);
  }

  // From the box to the door's end: Space at every prompt, each screen the
  // viewer shows held against the door's; the difference of the first that
  // differs.
  std::string keyAtEveryPromptToTheEnd(const Viewer& viewer) {
    for (int i = 0; i < 20; ++i) {
      if (returned(viewer, 100ms)) return "";
      if (!eventually(prompting, 15s)) break;
      if (std::string d = viewerShowsDoor(viewer); !d.empty()) return d;
      typeAndCompare(viewer, "Space");
    }
    return returned(viewer, 10s) ? "" : "never returned\n" + viewer.text();
  }
  std::string keyAtEveryPromptToTheEnd(CallerPane& pane) {
    return keyAtEveryPromptToTheEnd(viewerOf(pane));
  }

  // Ann Caller's win after a kept game of 754 s, within window seconds of
  // the call: her time in both tables of UTIL5.TB, her kept game gone, the
  // sysop's untouched.
  void expectWinInTheTables(int window) {
    const puzzle::ScoreTables tables =
        puzzle::readScoreFile(door_.readFile("UTIL5.TB"), kProtocol.scoreKey);
    std::string mine;
    for (const std::string& record : tables.table) {
      if (record.find("Ann Caller") != std::string::npos) mine = record;
    }
    ASSERT_FALSE(mine.empty()) << "the win is not in the table";
    const int seconds = std::stoi(mine.substr(0, 2)) * 3600 + std::stoi(mine.substr(3, 2)) * 60 +
                        std::stoi(mine.substr(6, 2));
    EXPECT_GE(seconds, 754);
    EXPECT_LE(seconds, 754 + window + 1);
    EXPECT_EQ(puzzle::makeScoreRecord(seconds, "Ann Caller", kBoard), mine);
    EXPECT_EQ(puzzle::makeLocalScoreRecord(seconds, "Ann Caller"), tables.localTable[0]);
    EXPECT_FALSE(std::filesystem::exists(callerGame())) << "the won game is still kept";
    EXPECT_EQ("the sysop's game", door_.readFile("UTIL9.TB"));
    EXPECT_FALSE(std::filesystem::exists(door_.dir() / "ERROR.LOG")) << door_.readFile("ERROR.LOG");
  }

  DoorProcess door_;
};

TEST_F(TerminalPlayTest, ThePaneShowsTheBoxCountingDownAndEscapeReturnsToTheBoard) {
  CallerPane pane("box");
  call(pane);
  ASSERT_TRUE(pane.waitFor("You have 60 seconds", 10s)) << pane.text();
  // On a cleared screen the box fills rows 10 to 14 in UTF-8, and the
  // countdown stands in it, on row 11 over the 60.
  const auto countdown = [&] {
    std::string border = "      \u2553";
    for (int i = 0; i < 66; ++i) border += "\u2500";
    border += "\u2556";
    std::istringstream rows(pane.text());
    std::string row;
    for (int r = 0; r < 11; ++r) {
      std::getline(rows, row);
      if (r < 9 && row.find_first_not_of(' ') != std::string::npos) return -2;
      if (r == 9 && row.substr(0, border.size()) != border) return -3;
    }
    const std::string before = "      \u2551 You have ";
    if (!row.starts_with(before) || row.size() < before.size() + 11) return -1;
    const std::string count = row.substr(before.size(), 2);
    if (row.compare(before.size() + 2, 9, " seconds ") != 0) return -1;
    return isdigit(count[0]) && isdigit(count[1]) ? std::stoi(count) : -1;
  };
  const int first = countdown();
  EXPECT_GE(first, 55) << pane.text();
  std::this_thread::sleep_for(2200ms);
  EXPECT_LE(countdown(), first - 2) << pane.text();
  pane.type("Escape");
  EXPECT_TRUE(pane.waitFor("Returning to " + kBoard, 5s)) << pane.text();
  EXPECT_EQ(0, door_.waitForExit(5s));
}

// At 9600 bps the door's bytes come no faster than 960 a second, and a key
// written into the line reaches the door.
TEST_F(TerminalPlayTest, APacedLineDeliversAtItsRateAndTakesKeysAtTheirTime) {
  CallerPane pane("paced", 9600);
  call(pane);
  ASSERT_TRUE(pane.waitFor("Press the [ESC]ape key", 10s)) << pane.text();
  pane.press("\x1b");
  ASSERT_TRUE(pane.waitFor("Returning to " + kBoard, 5s)) << pane.text();
  EXPECT_EQ(0, door_.waitForExit(5s));
  const std::vector<CallerPane::Event> events = pane.events();
  std::vector<CallerPane::Event> out;
  for (const CallerPane::Event& e : events) {
    if (e.kind == "out") out.push_back(e);
  }
  ASSERT_GE(out.size(), 2u);
  // The box, 460 bytes at once from the door, is spread over the line's time.
  long bytes = 0;
  size_t i = 1;
  while (i < out.size() && bytes < 400) bytes += out[i++].bytes;
  const double seconds = std::chrono::duration<double>(out[i - 1].at - out.front().at).count();
  // (The relay's 16-byte FIFO may go out in one burst at each end.)
  EXPECT_GE(seconds, static_cast<double>(bytes - 32) / 960.0)
      << bytes << " bytes in " << seconds << " s";
  EXPECT_LE(seconds, 1.0) << bytes << " bytes in " << seconds << " s";
  // The terminal's answers to the query, then the key.
  std::vector<long> in;
  for (const CallerPane::Event& e : events) {
    if (e.kind == "in") in.push_back(e.bytes);
  }
  ASSERT_GE(in.size(), 2u);
  EXPECT_EQ(1, in.back());
}

// A whole game in the caller's own UTF-8 terminal: Enter at the box, the
// query finds UTF-8, and every screen of play is in the pane as in the
// door's video memory; quit keeps the game under the caller's name, and the
// next call continues it on the same board.
TEST_F(TerminalPlayTest, AGameInAUtf8PaneIsTheDoorsScreenAndIsContinuedNextCall) {
  CallerPane pane("utf8");
  call(pane);
  ASSERT_TRUE(pane.waitFor(puzzle::terminalPlayOfferText(), 10s)) << pane.text();
  pane.type("Enter");
  ASSERT_TRUE(eventually(prompting, 30s)) << "no picture";
  EXPECT_EQ("", paneShowsDoor(pane)) << "the picture";
  const std::string sent = pane.received();
  const size_t probe = sent.find(session::kCharsetProbe);
  ASSERT_NE(std::string::npos, probe) << "no query";
  EXPECT_TRUE(wellFormedUtf8(sent.substr(probe))) << "bytes that are no UTF-8 after the query";
  EXPECT_EQ(std::string::npos, pane.text().find("\xEF\xBF\xBD")) << pane.text();

  EXPECT_EQ("", typeAndCompare(pane, "Space")) << "the board";
  for (const char* key : {"Enter", "Down", "Enter", "Right", "Enter", "8", "Enter", "Left", "2",
                          "Enter", "Up", "6", "Enter"}) {
    EXPECT_EQ("", typeAndCompare(pane, key)) << key;
  }
  for (const char* help : {"h", "F1", "?"}) {
    EXPECT_EQ("", typeAndCompare(pane, help)) << help;
    EXPECT_NE(std::string::npos, screenText(screen()).find("Ann Caller"))
        << "no caller's name on the help screen of " << help;
    EXPECT_EQ("", typeAndCompare(pane, "Space")) << "back from " << help;
  }
  for (const char* screenKey : {"s", "c"}) {
    EXPECT_EQ("", typeAndCompare(pane, screenKey)) << screenKey;
    EXPECT_EQ("", typeAndCompare(pane, "Space")) << "back from " << screenKey;
  }
  const Cells board = screen();
  pane.type("q");
  EXPECT_EQ("", keyAtEveryPromptToTheEnd(pane));
  EXPECT_EQ(0, door_.waitForExit(5s));
  const std::string all = pane.received();
  EXPECT_GT(all.rfind(session::kPlayEndBytes), all.rfind(session::kPlayStartBytes))
      << "the cursor is not shown again";

  const std::optional<puzzle::SavedGame> game = savedGame();
  ASSERT_TRUE(game) << "no game kept for the caller";
  EXPECT_TRUE(showsBoard(board, *game)) << "the kept game is not the board that was left";
  EXPECT_FALSE(std::filesystem::exists(door_.dir() / "UTIL9.TB"));

  // The next call, on the same line and terminal.
  const size_t firstCall = pane.received().size();
  call(pane);
  ASSERT_TRUE(eventually([](const Cells& s) {
    return screenText(s).find(puzzle::terminalPlayOfferText()) != std::string::npos;
  })) << pane.text();
  ASSERT_TRUE(pane.waitFor(puzzle::terminalPlayOfferText(), 10s)) << pane.text();
  std::this_thread::sleep_for(300ms);
  ASSERT_GT(pane.received().size(), firstCall);
  pane.type("Enter");
  ASSERT_TRUE(eventually(askingToContinue)) << pane.text();
  EXPECT_EQ("", paneShowsDoor(pane)) << "the question";
  pane.type("y");
  EXPECT_TRUE(reachTheBoard(*game, [&] { pane.type("Space"); })) << "not the kept board";
  EXPECT_EQ("", paneShowsDoor(pane)) << "the continued board";
  pane.type("q");
  EXPECT_EQ("", keyAtEveryPromptToTheEnd(pane));
  EXPECT_EQ(0, door_.waitForExit(5s));
  EXPECT_FALSE(std::filesystem::exists(door_.dir() / "ERROR.LOG")) << door_.readFile("ERROR.LOG");
}

// A game in each terminal a caller plays in: tmux at the sizes of a
// maximised window, auto-wrap off, GNU screen with its defaults (no
// background colour erase) and with its window in Latin-1. Every screen of
// the game (picture, board, a move, help, tile numbers, the closing screen)
// is the door's cell for cell at the top left, as the terminal is sent it,
// and the rest of the window is blank.
struct CallerTerminalCase {
  const char* name;
  CallerTerminalKind kind;
  int columns;
  int rows;
  session::Charset charset;  // what the query finds
};

class CallerTerminalsTest : public TerminalPlayTest,
                            public ::testing::WithParamInterface<CallerTerminalCase> {};

TEST_P(CallerTerminalsTest, EveryScreenOfAGameIsTheDoorsCellForCell) {
  const CallerTerminalCase& c = GetParam();
  const bool screenTerminal =
      c.kind == CallerTerminalKind::kScreen || c.kind == CallerTerminalKind::kScreenLatin1;
  if (screenTerminal && std::system("command -v screen >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "GNU screen is not installed";
  }
  CallerPane pane(c.name, c.kind, c.columns, c.rows);
  call(pane);
  const Viewer viewer{[&pane](const std::string& keys) { pane.type(keys); },
                      [&pane] { return pane.screenOfSize().cells; },
                      [&pane] { return pane.text(); }, c.charset};
  const auto check = [&](const std::string& what) {
    EXPECT_EQ("", viewerShowsDoor(viewer)) << what;
    const PaneScreen shown = pane.screenOfSize();
    EXPECT_TRUE(shown.restClean) << what << ": the window outside the game is not blank";
    if (c.charset == session::Charset::kAscii) {
      for (int cell = 0; cell < platform::kScreenCells; ++cell) {
        const auto character = static_cast<uint8_t>(shown.cells[cell * 2]);
        ASSERT_TRUE(character >= 0x20 && character < 0x7F)
            << what << ": cell " << cell << " shows " << int{character};
      }
    }
  };
  ASSERT_TRUE(pane.waitFor(puzzle::terminalPlayOfferText(), 10s)) << pane.text();
  pane.type("Enter");
  ASSERT_TRUE(eventually(prompting, 30s)) << "no picture\n" << pane.text();
  check("the picture");
  EXPECT_EQ("", typeAndCompare(viewer, "Space")) << "the board";
  for (const char* key : {"Down", "Enter", "Right", "Enter"}) {
    EXPECT_EQ("", typeAndCompare(viewer, key)) << key;
  }
  check("the board after two moves");
  EXPECT_EQ("", typeAndCompare(viewer, "h")) << "help";
  check("help");
  EXPECT_EQ("", typeAndCompare(viewer, "Space")) << "back from help";
  EXPECT_EQ("", typeAndCompare(viewer, "c")) << "tile numbers";
  check("tile numbers");
  EXPECT_EQ("", typeAndCompare(viewer, "Space")) << "back from the numbers";
  pane.type("q");
  EXPECT_EQ("", keyAtEveryPromptToTheEnd(viewer));
  EXPECT_EQ(0, door_.waitForExit(5s));
  if (c.charset == session::Charset::kAscii) {
    // From the first frame on, nothing but ASCII: no C1 control (CSI, DCS)
    // from the door's cells.
    const std::string sent = pane.received();
    const size_t play = sent.find(session::kPlayStartBytes);
    ASSERT_NE(std::string::npos, play);
    EXPECT_EQ(std::string::npos,
              sent.find_first_of(std::string("\x80\x81\x9B\x90\x9D") + "\xC2\xE2", play));
    for (size_t i = play; i < sent.size(); ++i) {
      ASSERT_LT(static_cast<uint8_t>(sent[i]), 0x80) << "byte " << i - play << " of play";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, CallerTerminalsTest,
    ::testing::Values(
        CallerTerminalCase{"Tmux80x25", CallerTerminalKind::kTmux, 80, 25, session::Charset::kUtf8},
        CallerTerminalCase{"Tmux100x30", CallerTerminalKind::kTmux, 100, 30,
                           session::Charset::kUtf8},
        CallerTerminalCase{"Tmux132x43", CallerTerminalKind::kTmux, 132, 43,
                           session::Charset::kUtf8},
        CallerTerminalCase{"WrapOff", CallerTerminalKind::kWrapOff, 80, 25,
                           session::Charset::kUtf8},
        CallerTerminalCase{"Screen", CallerTerminalKind::kScreen, 80, 25, session::Charset::kUtf8},
        CallerTerminalCase{"ScreenLatin1", CallerTerminalKind::kScreenLatin1, 80, 25,
                           session::Charset::kAscii}),
    [](const auto& test) { return std::string(test.param.name); });

// A caller's terminal that no program here shows: CP437 of a VT-style
// terminal, which prints 32 to 255 but acts on or ignores the control
// range, so that a glyph sent there (the help box's arrows, the pictures'
// triangles) is lost and the row shifts left. The terminal model stands in
// for it on the door's pty; the query finds it, every screen is the door's,
// and it was sent no byte that it does not print.
class ModelTerminalTest : public TerminalPlayTest {
 protected:
  void TearDown() override {
    stop_ = true;
    if (bridge_.joinable()) bridge_.join();
  }

  void callOnModel(const session::CallerTerminalModel::Options& options) {
    model_.emplace(options);
    door_.writeDropFile("COM1:", "3600", "Ann Caller", "1", "19200");
    door_.start({{"TALVENIK_SCREEN", (door_.dir() / "screen").string()}});
    bridge_ = std::thread([this] {
      const int line = door_.callerLine();
      char buffer[4096];
      while (!stop_) {
        pollfd fd{line, POLLIN, 0};
        if (poll(&fd, 1, 20) <= 0) continue;
        const ssize_t n = read(line, buffer, sizeof buffer);
        if (n <= 0) {
          std::this_thread::sleep_for(20ms);
          continue;
        }
        std::string answers;
        {
          const std::lock_guard<std::mutex> guard(lock_);
          model_->feed(std::string(buffer, static_cast<size_t>(n)));
          answers = model_->takeAnswers();
        }
        if (!answers.empty()) (void)!write(line, answers.data(), answers.size());
      }
    });
  }

  Viewer viewer(session::Charset charset) {
    return {[this](const std::string& key) {
              static const std::map<std::string, std::string> kBytes = {
                  {"Enter", "\r"},    {"Space", " "},      {"Up", "\x1b[A"},
                  {"Down", "\x1b[B"}, {"Right", "\x1b[C"}, {"Left", "\x1b[D"}};
              const auto named = kBytes.find(key);
              door_.send(named == kBytes.end() ? key : named->second);
            },
            [this] {
              const std::lock_guard<std::mutex> guard(lock_);
              return Cells(reinterpret_cast<const char*>(model_->cells()), platform::kVideoBytes);
            },
            [this] {
              const std::lock_guard<std::mutex> guard(lock_);
              return screenText(
                  Cells(reinterpret_cast<const char*>(model_->cells()), platform::kVideoBytes));
            },
            charset};
  }
  int unprinted() {
    const std::lock_guard<std::mutex> guard(lock_);
    return model_->unprinted();
  }

  std::optional<session::CallerTerminalModel> model_;
  std::thread bridge_;
  std::atomic<bool> stop_ = false;
  std::mutex lock_;
};

TEST_F(ModelTerminalTest, ACp437TerminalWithoutControlGlyphsShowsEveryScreen) {
  session::CallerTerminalModel::Options options;
  options.controlGlyphs = false;
  callOnModel(options);
  const Viewer cp437 = viewer(session::Charset::kCp437NoControlGlyphs);
  for (int i = 0;
       i < 500 && cp437.text().find(puzzle::terminalPlayOfferText()) == std::string::npos; ++i) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_NE(std::string::npos, cp437.text().find(puzzle::terminalPlayOfferText())) << cp437.text();
  // The query's own control codes are the only ones it did not print.
  const int fromQuery = unprinted();
  EXPECT_EQ(6, fromQuery);
  cp437.type("Enter");
  ASSERT_TRUE(eventually(prompting, 30s)) << "no picture\n" << cp437.text();
  EXPECT_EQ("", viewerShowsDoor(cp437)) << "the picture";
  for (const char* key : {"Space", "Down", "Enter", "h", "Space", "c", "Space"}) {
    EXPECT_EQ("", typeAndCompare(cp437, key)) << key;
  }
  cp437.type("q");
  EXPECT_EQ("", keyAtEveryPromptToTheEnd(cp437));
  EXPECT_EQ(0, door_.waitForExit(5s));
  EXPECT_EQ(fromQuery, unprinted()) << "control codes sent that the terminal does not print";
}

// A caller's kept game one move from solved: the move wins, the time goes
// into both tables of UTIL5.TB under the caller's name, the kept game goes.
TEST_F(TerminalPlayTest, AWinInThePaneEntersTheTimeInTheTables) {
  door_.writeFile("UTIL9.TB", "the sysop's game");
  door_.writeFile(callerGame().filename().string(), savedGameOneMoveFromSolved(754));
  CallerPane pane("win");
  call(pane);
  const auto started = Clock::now();
  ASSERT_TRUE(pane.waitFor(puzzle::terminalPlayOfferText(), 10s)) << pane.text();
  pane.type("Enter");
  ASSERT_TRUE(eventually(askingToContinue)) << pane.text();
  pane.type("Enter");
  const std::optional<puzzle::SavedGame> game = savedGame();
  ASSERT_TRUE(game);
  ASSERT_TRUE(reachTheBoard(*game, [&] { pane.type("Space"); })) << "not the kept board";
  EXPECT_EQ("", paneShowsDoor(pane)) << "the board";
  pane.type("Enter");
  EXPECT_EQ("", keyAtEveryPromptToTheEnd(pane));
  EXPECT_EQ(0, door_.waitForExit(5s));
  expectWinInTheTables(static_cast<int>(
      std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started).count()));
}

// At 9600 bps a caller presses a key every 100 ms. The door's screen and the
// pane are sampled all along; a key's effect is on the pane at the first
// sample that shows, whole, a screen the door had once the key had changed
// it, within a bound. (That a backlog never builds up over many keys is
// TerminalOutputTest's, in virtual time, and bench/terminal_play's; this is
// the same on a real pty and terminal, kept short.)
TEST_F(TerminalPlayTest, AtNineThousandSixHundredBpsNoKeyWaitsBehindABacklog) {
#ifdef TALVENIK_SLOWED_BY_SANITIZERS
  GTEST_SKIP() << "a lag measured in a sanitized door is the sanitizers'";
#endif
  CallerPane pane("slow", 9600);
  call(pane, "Ann Caller", "9600");  // the board's drop file says the line's speed
  ASSERT_TRUE(pane.waitFor(puzzle::terminalPlayOfferText(), 20s)) << pane.text();
  pane.press("\r");
  ASSERT_TRUE(eventually(prompting, 30s)) << "no picture";
  EXPECT_EQ("", paneShowsDoor(pane, 30s)) << "the picture";
  pane.press(" ");
  EXPECT_TRUE(eventually([](const Cells& s) { return !prompting(s); }));
  EXPECT_EQ("", paneShowsDoor(pane, 30s)) << "the board";

  struct Sample {
    Clock::time_point at;
    Cells cells;
  };
  std::vector<Sample> door, shown;
  std::mutex lock;
  std::atomic<bool> stop = false;
  std::thread doorSampler([&] {
    Cells last;
    while (!stop) {
      Cells cells = screen();
      if (cells != last && cells.size() == platform::kVideoBytes) {
        const std::lock_guard<std::mutex> guard(lock);
        door.push_back({Clock::now(), cells});
        last = cells;
      }
      std::this_thread::sleep_for(1ms);
    }
  });
  std::thread paneSampler([&] {
    while (!stop) {
      const auto at = Clock::now();
      Cells cells = pane.cells();
      {
        const std::lock_guard<std::mutex> guard(lock);
        shown.push_back({at, cells});
      }
      // Each sample runs tmux; back to back they would take a core of
      // their own from the tests running beside this one.
      std::this_thread::sleep_for(5ms);
    }
  });
  const std::vector<std::string> keys = {"\x1b[D", "\r", "\x1b[A", "\r",     "\x1bOC",
                                         "\r",     "8",  "\r",     "\x1b[B", "\r"};
  const size_t bytesBefore = pane.received().size();
  std::vector<Clock::time_point> pressed;
  const auto start = Clock::now() + 200ms;
  for (size_t k = 0; k < keys.size(); ++k) {
    std::this_thread::sleep_until(start + k * 100ms);
    pressed.push_back(Clock::now());
    pane.press(keys[k]);
  }
  std::this_thread::sleep_for(1500ms);
  stop = true;
  doorSampler.join();
  paneSampler.join();
  const size_t bytesSent = pane.received().size() - bytesBefore;

  // For each key: when the door's screen first changed after it, and when
  // the pane first showed that screen or a later one.
  std::vector<double> lags;
  for (size_t k = 0; k < pressed.size(); ++k) {
    size_t first = 0;
    while (first < door.size() && door[first].at < pressed[k]) ++first;
    if (first == door.size()) continue;  // a key with no effect at the end (a refused move)
    std::optional<Clock::time_point> seen;
    for (const Sample& s : shown) {
      if (s.at < door[first].at) continue;
      for (size_t d = first; d < door.size() && door[d].at <= s.at + 50ms; ++d) {
        if (differenceFrom(s.cells, door[d].cells).empty()) seen = s.at;
      }
      if (seen) break;
    }
    if (!seen) {
      ADD_FAILURE() << "key " << k << "'s effect never reached the pane whole";
      continue;
    }
    lags.push_back(std::chrono::duration<double, std::milli>(*seen - pressed[k]).count());
  }
  ASSERT_FALSE(lags.empty());
  std::vector<double> sorted = lags;
  std::sort(sorted.begin(), sorted.end());
  std::string figures;
  for (const double lag : lags) figures += std::to_string(static_cast<int>(lag)) + " ";
  std::cout << "key to effect at 9600 bps (ms): " << figures << "\nmedian "
            << sorted[sorted.size() / 2] << " max " << sorted.back() << "; " << bytesSent
            << " bytes sent in " << keys.size() << " keys and 1.5 s after\n";
  RecordProperty("key_to_effect_max_ms", static_cast<int>(sorted.back()));
  RecordProperty("key_to_effect_median_ms", static_cast<int>(sorted[sorted.size() / 2]));
  // A slide's changed cells are some hundred bytes, a fraction of a second
  // of this line; queued frames would add up to seconds.
  EXPECT_LT(sorted.back(), 1500) << figures;
  EXPECT_EQ("", paneShowsDoor(pane, 10s)) << "the last screen";
  // The way out at this speed is the hang-up tests' and the whole games'.
  pane.hangUp();
  EXPECT_EQ(0, door_.waitForExit(5s));
}

// Hang-ups at each stage of terminal play: the relay closes the line, or the
// door gets SIGHUP with the line kept (as a modem's hang-up signal leaves
// it). The door is gone within 2 s with status 0; with the line kept,
// nothing comes after the signal and the device's settings are as before
// the door; no file is left half written and no log line is written; a game
// under way is kept.
struct HangUp {
  const char* stage;
  bool bySignal = false;
};

void PrintTo(const HangUp& hangUp, std::ostream* out) {
  *out << hangUp.stage << (hangUp.bySignal ? " by SIGHUP" : "");
}

class TerminalHangUpTest : public TerminalPlayTest, public ::testing::WithParamInterface<HangUp> {};

TEST_P(TerminalHangUpTest, TheDoorEndsAtOnceAndLeavesEverythingWhole) {
  const std::string stage = GetParam().stage;
  const bool won = stage == "win show" || stage == "closing screen after a win";
  if (won) door_.writeFile(callerGame().filename().string(), savedGameOneMoveFromSolved(754));
  const std::string scores = door_.readFile("UTIL5.TB");
  // At the query the terminal does not answer: the relay's output goes
  // nowhere, so the door waits for the report.
  CallerPane pane("hangup", 0, stage != "query");
  const std::string line = pane.line();
  ASSERT_FALSE(line.empty());
  const int device = open(line.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(device, 0);
  termios before{};
  tcgetattr(device, &before);
  call(pane);
  ASSERT_TRUE(eventually([](const Cells& s) {
    return screenText(s).find(puzzle::terminalPlayOfferText()) != std::string::npos;
  }));
  std::this_thread::sleep_for(200ms);
  pane.press("\r");
  if (stage == "query") {
    // The probe is out; the door waits for an answer that does not come.
    for (int i = 0; i < 100 && pane.received().find(session::kCharsetProbe) == std::string::npos;
         ++i) {
      std::this_thread::sleep_for(10ms);
    }
    ASSERT_NE(std::string::npos, pane.received().find(session::kCharsetProbe));
  } else if (won) {
    ASSERT_TRUE(eventually(askingToContinue));
    pane.press("y");
    const std::optional<puzzle::SavedGame> game = savedGame();
    ASSERT_TRUE(game);
    ASSERT_TRUE(reachTheBoard(*game, [&] { pane.press(" "); }));
    pane.press("\r");
    std::this_thread::sleep_for(1s);
    if (stage == "closing screen after a win") {
      // Past the win show's prompts to the closing screen, which comes once
      // the tables are published.
      for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(eventually(prompting, 15s));
        if (door_.readFile("UTIL5.TB") != scores) break;
        pane.press(" ");
        std::this_thread::sleep_for(500ms);
      }
      ASSERT_NE(scores, door_.readFile("UTIL5.TB"));
      ASSERT_TRUE(eventually(prompting, 15s));
    }
  } else {
    ASSERT_TRUE(eventually(prompting, 30s));
    pane.press(" ");
    ASSERT_TRUE(eventually([](const Cells& s) { return !prompting(s); }));
    std::this_thread::sleep_for(500ms);
    if (stage == "help") pane.press("h");
    if (stage == "closing screen") {
      pane.press("q");
      ASSERT_TRUE(eventually(prompting));
    }
    std::this_thread::sleep_for(500ms);
  }

  const auto dropped = Clock::now();
  if (GetParam().bySignal) {
    door_.signal(SIGHUP);
  } else {
    pane.hangUp();
  }
  EXPECT_EQ(0, door_.waitForExit(2s));
  const double gone = std::chrono::duration<double, std::milli>(Clock::now() - dropped).count();
  std::cout << "hang-up " << stage << (GetParam().bySignal ? " by SIGHUP" : "") << ": gone in "
            << static_cast<int>(gone) << " ms\n";
  EXPECT_LT(gone, 2000);
  if (GetParam().bySignal) {
    std::this_thread::sleep_for(200ms);
    for (const CallerPane::Event& e : pane.events()) {
      EXPECT_FALSE(e.kind == "out" && e.at > dropped + 50ms)
          << e.bytes << " bytes sent "
          << std::chrono::duration_cast<milliseconds>(e.at - dropped).count()
          << " ms after the hang-up";
    }
  }
  // A line the relay closed has no settings left to read.
  if (GetParam().bySignal) {
    termios after{};
    tcgetattr(device, &after);
    EXPECT_EQ(before.c_iflag, after.c_iflag);
    EXPECT_EQ(before.c_oflag, after.c_oflag);
    EXPECT_EQ(before.c_cflag, after.c_cflag);
    EXPECT_EQ(before.c_lflag, after.c_lflag);
    EXPECT_EQ(0, std::memcmp(before.c_cc, after.c_cc, sizeof before.c_cc));
  }
  close(device);

  EXPECT_FALSE(std::filesystem::exists(door_.dir() / "ERROR.LOG")) << door_.readFile("ERROR.LOG");
  for (const auto& entry : std::filesystem::directory_iterator(door_.dir())) {
    EXPECT_EQ(std::string::npos, entry.path().filename().string().find(".~")) << entry.path();
  }
  const std::string after_scores = door_.readFile("UTIL5.TB");
  EXPECT_EQ(static_cast<size_t>(puzzle::kScoreFileLength), after_scores.size());
  if (!won) {
    EXPECT_TRUE(scores == after_scores) << "the score file changed";
  }
  if (std::filesystem::exists(callerGame())) {
    EXPECT_TRUE(savedGame()) << "the caller's kept game is damaged";
  }
  // A hang-up in play keeps the caller's game for the next call.
  if (stage == "play" || stage == "help" || stage == "closing screen") {
    EXPECT_TRUE(savedGame()) << "the caller's game was not kept";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryStage, TerminalHangUpTest,
                         ::testing::Values(HangUp{"query"}, HangUp{"play"}, HangUp{"play", true},
                                           HangUp{"help"}, HangUp{"win show"},
                                           HangUp{"win show", true}, HangUp{"closing screen"},
                                           HangUp{"closing screen after a win"}),
                         [](const ::testing::TestParamInfo<HangUp>& param) {
                           std::string name;
                           for (char c : std::string(param.param.stage)) {
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           }
                           return name + (param.param.bySignal ? "BySignal" : "");
                         });

// The project's own client as the caller's terminal (CP437), calling a
// board that is this test: the board's end of the call is joined to the
// door's line, and the test can put bytes on the line as the caller's.
class ClientAsTerminalTest : public TerminalPlayTest {
 protected:
  void SetUp() override {
    TerminalPlayTest::SetUp();
    if (IsSkipped()) return;
    sockaddr_in address{};
    listener_ = listenOnLoopback(&address);
    const std::string d = door_.dir().string();
    client_ = std::make_unique<TmuxPane>(
        "client-terminal", (buildDir() / "talvenik-client").string() + " --data-directory " + d +
                               "/client 127.0.0.1:" + std::to_string(ntohs(address.sin_port)));
    pollfd p{listener_, POLLIN, 0};
    ASSERT_EQ(1, poll(&p, 1, 10000)) << "the client never called";
    board_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(board_, 0);
  }
  void TearDown() override {
    stopBridge();
    client_.reset();
    if (board_ >= 0) close(board_);
    if (listener_ >= 0) close(listener_);
  }

  // Starts a door and joins the call to its line; the call stays connected
  // from one door to the next, as a board's does.
  void startDoor(const std::map<std::string, std::string>& settings) {
    stopBridge();
    door_.writeDropFile("COM1:", "3600", "Ann Caller");
    std::map<std::string, std::string> all = settings;
    all.emplace("TALVENIK_SCREEN", (door_.dir() / "screen").string());
    door_.start(all);
    {
      const std::lock_guard<std::mutex> guard(lock_);
      fromDoor_.clear();
      fromClient_.clear();
    }
    stop_ = false;
    bridge_ = std::thread([this] {
      const int line = door_.callerLine();
      char buffer[4096];
      while (!stop_) {
        pollfd fds[2] = {{board_, POLLIN, 0}, {line, POLLIN, 0}};
        if (poll(fds, 2, 20) <= 0) continue;
        if (fds[0].revents & POLLIN) {
          const ssize_t n = read(board_, buffer, sizeof buffer);
          if (n <= 0) break;
          (void)!write(line, buffer, static_cast<size_t>(n));
          const std::lock_guard<std::mutex> guard(lock_);
          fromClient_.append(buffer, static_cast<size_t>(n));
        }
        if (fds[1].revents & (POLLIN | POLLHUP)) {
          const ssize_t n = read(line, buffer, sizeof buffer);
          if (n <= 0) {
            std::this_thread::sleep_for(20ms);
            continue;
          }
          (void)!write(board_, buffer, static_cast<size_t>(n));
          const std::lock_guard<std::mutex> guard(lock_);
          fromDoor_.append(buffer, static_cast<size_t>(n));
        }
      }
    });
  }
  void stopBridge() {
    stop_ = true;
    if (bridge_.joinable()) bridge_.join();
  }
  // What the door of this call sent, and what the client sent it.
  std::string fromDoor() {
    const std::lock_guard<std::mutex> guard(lock_);
    return fromDoor_;
  }
  std::string fromClient() {
    const std::lock_guard<std::mutex> guard(lock_);
    return fromClient_;
  }
  bool doorSent(const std::string& bytes, milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    while (Clock::now() < end) {
      if (fromDoor().find(bytes) != std::string::npos) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  void type(const std::string& keys) { client_->sendKeys(keys); }
  std::string paneText() { return client_->capture(); }
  // The client's screen, a CP437 terminal's.
  Viewer client() {
    return {[this](const std::string& keys) { type(keys); },
            [this] { return paneCells(client_->captureColoured()); }, [this] { return paneText(); },
            session::Charset::kCp437};
  }

  // A door whose word the client does not know, for a plain terminal: the
  // box, then Enter. The client holds the caller's keys back while the box
  // counts down (it has sent its own word), so the Enter goes on the line
  // as a caller's terminal would send it. Terminal play then begins.
  void enterAtTheBox() {
    startDoor({{"TALVENIK_ACTIVATION_WORD", "NOCLNT1"}});
    ASSERT_TRUE(doorSent(puzzle::terminalPlayOfferText(), 10s)) << paneText();
    ASSERT_TRUE(doorSent(session::kCharsetProbe, 1s)) << "no query";
    std::this_thread::sleep_for(1s);
    type("Enter");
    if (!doorSent(session::kPlayStartBytes, 3s)) {
      door_.send("\r");
      ASSERT_TRUE(doorSent(session::kPlayStartBytes, 3s)) << "no play";
    }
  }
  // Answers the question to continue the kept game, then goes past the
  // picture's prompt to the kept board (game).
  void continueTheKeptGame(const std::string& yes, const puzzle::SavedGame& game) {
    ASSERT_TRUE(eventually(askingToContinue)) << paneText();
    EXPECT_EQ("", viewerShowsDoor(client())) << "the question";
    type(yes);
    ASSERT_TRUE(reachTheBoard(game, [&] { type("Space"); })) << "not the kept board";
    EXPECT_EQ("", viewerShowsDoor(client())) << "the kept board";
  }

  std::unique_ptr<TmuxPane> client_;
  int listener_ = -1;
  int board_ = -1;
  std::thread bridge_;
  std::atomic<bool> stop_ = false;
  std::mutex lock_;
  std::string fromDoor_, fromClient_;
};

// What a caller with the client sees: the client answers the box with its
// word by itself, so the client's own game starts, offer or no offer.
TEST_F(ClientAsTerminalTest, TheClientAnswersTheBoxAndItsOwnGameStarts) {
  startDoor({});
  ASSERT_TRUE(doorSent(puzzle::terminalPlayOfferText(), 10s)) << paneText();
  ASSERT_TRUE(doorSent(kProtocol.ackWord, 10s)) << "no client game\n" << paneText();
  EXPECT_NE(std::string::npos, fromClient().find(kProtocol.activationWord));
  // The query before the box, which the client's terminal answers as CP437:
  // the box it recognises is the classic one.
  EXPECT_LT(fromDoor().find(session::kCharsetProbe),
            fromDoor().find(puzzle::activationBoxSignature()));
  type("C-]");
}

// The client's terminal in front of a door whose word it does not know:
// its own word does not count, the caller's Enter starts terminal play, the
// query finds CP437 (the client's terminal answers with CP437's column, or
// the door times out to it), and the game is the door's screen there. The
// next call on the same line continues the game the caller left.
TEST_F(ClientAsTerminalTest, AsAPlainTerminalTheQueryFindsCp437AndAGameIsPlayed) {
  enterAtTheBox();
  ASSERT_TRUE(eventually(prompting, 30s)) << "no picture\n" << paneText();
  // The first report the client sent is its answer to the character-set probe.
  const std::optional<session::CursorReport> report = session::findCursorReport(fromClient());
  std::cout << "the client answered the query: "
            << (report ? std::to_string(report->row) + ";" + std::to_string(report->column)
                       : std::string("no"))
            << "\n";
  if (report) {
    EXPECT_NE(session::kUtf8ProbeColumn, report->column);
  }
  // The picture in CP437: bytes above 127 go as themselves, never as UTF-8.
  EXPECT_EQ(std::string::npos, fromDoor().find("\xE2\x96\x88")) << "UTF-8 sent to a CP437 terminal";
  EXPECT_EQ("", viewerShowsDoor(client())) << "the picture";
  for (const char* key :
       {"Space", "Enter", "Down", "Enter", "Right", "Enter", "h", "Space", "s", "Space"}) {
    EXPECT_EQ("", typeAndCompare(client(), key)) << key;
  }
  const Cells board = screen();
  type("q");
  EXPECT_EQ("", keyAtEveryPromptToTheEnd(client()));
  EXPECT_EQ(0, door_.waitForExit(5s));
  const std::optional<puzzle::SavedGame> game = savedGame();
  ASSERT_TRUE(game) << "no game kept for the caller";
  EXPECT_TRUE(showsBoard(board, *game)) << "the kept game is not the board that was left";

  // The next call: the kept game goes on where it was left.
  enterAtTheBox();
  continueTheKeptGame("y", *game);
  type("q");
  EXPECT_EQ("", keyAtEveryPromptToTheEnd(client()));
  EXPECT_EQ(0, door_.waitForExit(5s));
  EXPECT_FALSE(std::filesystem::exists(door_.dir() / "ERROR.LOG")) << door_.readFile("ERROR.LOG");
  type("C-]");
}

// A kept game one move from solved, won in the client's terminal: the win
// show and the closing screen as the door's, the time in both tables.
TEST_F(ClientAsTerminalTest, AsAPlainTerminalAWinEntersTheTables) {
  door_.writeFile("UTIL9.TB", "the sysop's game");
  door_.writeFile(callerGame().filename().string(), savedGameOneMoveFromSolved(754));
  const std::optional<puzzle::SavedGame> game = savedGame();
  ASSERT_TRUE(game);
  const auto started = Clock::now();
  enterAtTheBox();
  continueTheKeptGame("Enter", *game);
  type("Enter");
  EXPECT_EQ("", keyAtEveryPromptToTheEnd(client()));
  EXPECT_EQ(0, door_.waitForExit(5s));
  expectWinInTheTables(static_cast<int>(
      std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started).count()));
  type("C-]");
}

}  // namespace
}  // namespace talvenik::tests
