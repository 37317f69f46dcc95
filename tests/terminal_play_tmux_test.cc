// The built door played in a caller's own terminal: a tmux pane (UTF-8) on
// the door's pty through the caller's line relay, the pane's screen read
// back with its colours and held against the door's video memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "puzzle/activation_box.h"
#include "puzzle/protocol_constants.h"
#include "puzzle/saved_puzzle.h"
#include "puzzle/score_file.h"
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
  for (int r = 0; r < 5; ++r) out += cells.substr(static_cast<size_t>(((top + r) * 80 + left) * 2), 20);
  return out;
}

// A caller's saved game one move from solved: the hole at 39, tile 40
// beside it, the arrow West.
std::string savedGameOneMoveFromSolved(int secondsPlayed) {
  puzzle::PuzzleBoard board;
  for (int p = 1; p <= 40; ++p) board.tileAt[p] = static_cast<int16_t>(p);
  board.tileAt[39] = 40;
  board.tileAt[40] = 39;
  puzzle::setHole(board, 39);
  board.direction = "West";
  std::string record = puzzle::encodeSavedPuzzle(board, secondsPlayed, "FIG2.PUZ");
  toolbox::scrambleText(record, kProtocol.puzzleKey);
  return record;
}

class TerminalPlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxPane::available()) GTEST_SKIP() << "tmux is not installed";
  }

  // A door for a caller in the pane, its screen in the file "screen".
  void call(CallerPane& pane, const std::string& callerName = "Ann Caller") {
    const std::string line = pane.line();
    ASSERT_FALSE(line.empty()) << "the relay opened no line";
    door_.writeDropFile("COM1:", "3600", callerName);
    door_.start({{"TALVENIK_COM1", line}, {"TALVENIK_SCREEN", (door_.dir() / "screen").string()}});
  }
  Cells screen() { return door_.readFile("screen"); }

  // Waits until the door's screen satisfies the condition; false after the
  // time.
  bool eventually(const std::function<bool(const Cells&)>& condition,
                  milliseconds timeout = 20s) {
    const auto end = Clock::now() + timeout;
    while (Clock::now() < end) {
      if (const Cells cells = screen(); cells.size() == platform::kVideoBytes && condition(cells)) {
        return true;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  // Waits until the door's screen has held still for 300 ms and the pane
  // shows it cell for cell; empty then, else the difference left.
  std::string paneShowsDoor(CallerPane& pane, milliseconds timeout = 15s) {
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
      difference = differenceFrom(paneCells(pane.coloured()), door);
      if (difference.empty() && Clock::now() - since >= 300ms) return "";
      std::this_thread::sleep_for(30ms);
    }
    return difference + "\n" + pane.text();
  }
  // Types a key in the pane and waits for the door's screen to change and
  // the pane to show it.
  std::string typeAndCompare(CallerPane& pane, const std::string& key) {
    const Cells before = screen();
    pane.type(key);
    eventually([&](const Cells& s) { return s != before; }, 3s);
    return paneShowsDoor(pane);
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

  // From the box to the door's end: Space at every prompt, each screen the
  // pane shows held against the door's; the difference of the first that
  // differs.
  std::string keyAtEveryPromptToTheEnd(CallerPane& pane) {
    for (int i = 0; i < 20; ++i) {
      if (pane.waitFor("Returning to " + kBoard, 100ms)) return "";
      if (!eventually(prompting, 15s)) break;
      if (std::string d = paneShowsDoor(pane); !d.empty()) return d;
      typeAndCompare(pane, "Space");
    }
    return pane.waitFor("Returning to " + kBoard, 10s) ? "" : "never returned\n" + pane.text();
  }

  DoorProcess door_;
};

TEST_F(TerminalPlayTest, ThePaneShowsTheBoxCountingDownAndEscapeReturnsToTheBoard) {
  CallerPane pane("box");
  call(pane);
  ASSERT_TRUE(pane.waitFor("You have 60 seconds", 10s)) << pane.text();
  // The countdown goes to row 11, column 18. A terminal that takes the form
  // feed for a line feed (as this one does) has the box one row lower, so
  // the count stands on its top line.
  const auto countdown = [&] {
    std::istringstream rows(pane.text());
    std::string row;
    for (int r = 0; r < 11; ++r) std::getline(rows, row);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    const std::string last = row.size() >= 2 ? row.substr(row.size() - 2) : "";
    return last.size() == 2 && isdigit(last[0]) && isdigit(last[1]) ? std::stoi(last) : -1;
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
  EXPECT_GE(seconds, static_cast<double>(bytes - 32) / 960.0) << bytes << " bytes in " << seconds << " s";
  EXPECT_LE(seconds, 1.0) << bytes << " bytes in " << seconds << " s";
  EXPECT_EQ(1, std::count_if(events.begin(), events.end(),
                             [](const CallerPane::Event& e) { return e.kind == "in"; }));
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
  ASSERT_TRUE(eventually([](const Cells& s) {
    return row(s, 24).find("Do you wish to continue the old puzzle ? (Y/n)") != std::string::npos;
  })) << pane.text();
  EXPECT_EQ("", paneShowsDoor(pane)) << "the question";
  pane.type("y");
  for (int i = 0; i < 5 && !showsBoard(screen(), *game); ++i) {
    if (eventually(prompting, 5s)) pane.type("Space");
    eventually([&](const Cells& s) { return showsBoard(s, *game); }, 5s);
  }
  EXPECT_TRUE(showsBoard(screen(), *game)) << "not the kept board";
  EXPECT_EQ("", paneShowsDoor(pane)) << "the continued board";
  pane.type("q");
  EXPECT_EQ("", keyAtEveryPromptToTheEnd(pane));
  EXPECT_EQ(0, door_.waitForExit(5s));
  EXPECT_FALSE(std::filesystem::exists(door_.dir() / "ERROR.LOG")) << door_.readFile("ERROR.LOG");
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
  ASSERT_TRUE(eventually([](const Cells& s) {
    return row(s, 24).find("Do you wish to continue the old puzzle ? (Y/n)") != std::string::npos;
  })) << pane.text();
  pane.type("Enter");
  const std::optional<puzzle::SavedGame> game = savedGame();
  ASSERT_TRUE(game);
  for (int i = 0; i < 5 && !showsBoard(screen(), *game); ++i) {
    if (eventually(prompting, 5s)) pane.type("Space");
    eventually([&](const Cells& s) { return showsBoard(s, *game); }, 5s);
  }
  ASSERT_TRUE(showsBoard(screen(), *game)) << "not the kept board";
  EXPECT_EQ("", paneShowsDoor(pane)) << "the board";
  pane.type("Enter");
  EXPECT_EQ("", keyAtEveryPromptToTheEnd(pane));
  EXPECT_EQ(0, door_.waitForExit(5s));
  const int window = static_cast<int>(
      std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started).count());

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

}  // namespace
}  // namespace talvenik::tests
