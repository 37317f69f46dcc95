// A local game of the built door in a real terminal (tmux), the sysop's keys
// sent as a terminal sends them; the sysop's screen is read from the file
// that TALVENIK_SCREEN names. The game is quit, kept in "UTIL9.TB", and the
// next start offers it and shows the same board.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "puzzle/protocol_constants.h"
#include "puzzle/saved_puzzle.h"
#include "tests/door_process.h"
#include "tests/tmux_pane.h"
#include "toolbox/text.h"

namespace talvenik::tests {
namespace {

using namespace std::chrono_literals;

class LocalGameTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    door_.writeDropFile("COM0:");
    tmux_ = "tmux -L talvenik-local-" + std::to_string(getpid()) + " -f /dev/null";
  }
  void TearDown() override { runCommand(tmux_ + " kill-server 2>/dev/null"); }

  // Starts the door in its installation in a new window, 80 x 25 unless given.
  void startDoor(const std::string& window, int columns = 80, int rows = 25) {
    const std::string dir = door_.dir().string();
    runCommand(tmux_ + " new-session -d -x " + std::to_string(columns) + " -y " +
               std::to_string(rows) + " -s " + window + " 'cd " + dir +
               " && TERM=tmux-256color LC_ALL=C.UTF-8 TALVENIK_SCREEN=" + dir +
               "/screen ./talvenik'");
  }
  void keys(const std::string& window, const std::string& keys) {
    runCommand(tmux_ + " send-keys -t " + window + " " + keys);
  }
  bool running(const std::string& window) {
    return runCommand(tmux_ + " has-session -t " + window + " 2>/dev/null && echo yes")
               .find("yes") == 0;
  }

  // The sysop's screen: 2000 cells of character and attribute.
  std::string screen() { return door_.readFile("screen"); }
  std::string row(const std::string& cells, int r, int column = 1, int length = 80) {
    std::string text;
    for (int i = 0; i < length && cells.size() == 4000; ++i) {
      text += cells[((r - 1) * 80 + column - 1 + i) * 2];
    }
    return text;
  }
  // Waits until the screen satisfies the condition; false after 20 seconds.
  bool eventually(const std::function<bool(const std::string&)>& condition) {
    for (int i = 0; i < 2000; ++i) {
      if (const std::string cells = screen(); cells.size() == 4000 && condition(cells)) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  bool prompting(const std::string& cells) {
    return row(cells, 25).find("Press any key to continue.") != std::string::npos;
  }

  // The cells of tile `tile` of a picture file, or of the screen at place p.
  static std::string tileCells(const std::string& cells, int place) {
    std::string out;
    const int top = (place - 1) / 8 * 5, left = (place - 1) % 8 * 10;
    for (int r = 0; r < 5; ++r) out += cells.substr(((top + r) * 80 + left) * 2, 20);
    return out;
  }

  // Whether the screen shows the saved game's board, tile by tile.
  bool showsBoard(const std::string& cells, const puzzle::SavedGame& game) {
    const std::string picture = door_.readFile(game.pictureName).substr(7, 4000);
    for (int p = 1; p <= 40; ++p) {
      if (p == game.board.holePosition) continue;
      if (tileCells(cells, p) != tileCells(picture, game.board.tileAt[p])) return false;
    }
    return true;
  }

  std::optional<puzzle::SavedGame> savedGame() {
    std::string record = door_.readFile("UTIL9.TB");
    if (record.size() != 119) return std::nullopt;
    toolbox::scrambleText(record, puzzle::ProtocolConstants{}.puzzleKey);
    if (record.front() != '\xFB' || record.back() != '\xFB') return std::nullopt;
    return puzzle::readSavedPuzzle(record);
  }

  DoorProcess door_;
  std::string tmux_;
};

// A terminal too small for the screen is told what the game needs, in it,
// and the game starts once the window is made larger.
TEST_F(LocalGameTerminalTest, ATerminalTooSmallIsToldWhatTheGameNeedsUntilResized) {
  startDoor("small", 60, 20);
  std::string pane;
  for (int i = 0; i < 2000 && pane.find("Make it larger.") == std::string::npos; ++i) {
    std::this_thread::sleep_for(10ms);
    pane = runCommand(tmux_ + " capture-pane -p -t small");
  }
  EXPECT_EQ(0u, pane.find("Talvenik Box needs\n80 x 25 to play;\nthis terminal is 60 x 20.\n"
                          "Make it larger.\n"))
      << pane;
  runCommand(tmux_ + " resize-window -t small -x 80 -y 25");
  EXPECT_TRUE(eventually([&](const std::string& s) { return row(s, 9, 48, 4) == "0.1\xE1"; }))
      << "the title after the resize";
}

TEST_F(LocalGameTerminalTest, QuitGameIsOfferedAgainWithTheSameBoard) {
  startDoor("first");
  // The title with the version and the board's name, then the picture.
  EXPECT_TRUE(eventually([&](const std::string& s) {
    return row(s, 9, 48, 4) == "0.1\xE1" &&
           row(s, 16, 26, 30).find("Talvenik Test Board") != std::string::npos;
  }));
  ASSERT_TRUE(eventually([&](const std::string& s) { return prompting(s); }));
  std::string picture;
  for (const char* name : {"FIG1.PUZ", "FIG2.PUZ", "FIG3.PUZ"}) {
    const std::string cells = door_.readFile(name).substr(7, 4000);
    if (screen().substr(0, 3840) == cells.substr(0, 3840)) picture = name;
  }
  EXPECT_FALSE(picture.empty()) << "the picture is not on the screen";

  keys("first", "Space");
  // The board is laid out: the West arrow fills the hole at the top left.
  const std::string arrows = door_.readFile("UTIL1.TB").substr(7, 4000);
  const auto westArrow = [&](const std::string& s) {
    // Rows 1 to 3 of the hole: the running clock covers row 4.
    for (int r = 0; r < 3; ++r) {
      if (s.substr(r * 160, 20) != arrows.substr(r * 160 + 40, 20)) return false;
    }
    return true;
  };
  ASSERT_TRUE(eventually(westArrow));
  keys("first", "Enter");
  std::this_thread::sleep_for(600ms);
  keys("first", "Down");
  std::this_thread::sleep_for(200ms);
  keys("first", "Enter");
  std::this_thread::sleep_for(600ms);
  const std::string board = screen();
  keys("first", "q");
  ASSERT_TRUE(
      eventually([&](const std::string& s) { return prompting(s) && row(s, 17, 71, 1) != " "; }));
  keys("first", "Space");
  for (int i = 0; i < 500 && running("first"); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(running("first"));

  const std::optional<puzzle::SavedGame> game = savedGame();
  ASSERT_TRUE(game) << "UTIL9.TB does not hold a game";
  EXPECT_EQ(10, game->board.holePosition);  // one place right, one down
  EXPECT_EQ(talvenik::puzzle::Direction::kSouth, game->board.direction);
  EXPECT_EQ(picture, game->pictureName);
  EXPECT_TRUE(showsBoard(board, *game)) << "UTIL9.TB is not the board that was left";

  startDoor("second");
  EXPECT_TRUE(eventually([&](const std::string& s) {
    return row(s, 24).find("Do you wish to continue the old puzzle ? (Y/n)") != std::string::npos;
  }));
  keys("second", "Enter");
  ASSERT_TRUE(eventually([&](const std::string& s) { return prompting(s); }));
  keys("second", "Space");
  EXPECT_TRUE(eventually([&](const std::string& s) { return showsBoard(s, *game); }));
  keys("second", "q");
  ASSERT_TRUE(
      eventually([&](const std::string& s) { return prompting(s) && row(s, 17, 71, 1) != " "; }));
  keys("second", "Space");
  for (int i = 0; i < 500 && running("second"); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(running("second"));
  EXPECT_FALSE(std::filesystem::exists(door_.dir() / "ERROR.LOG"));
}

}  // namespace
}  // namespace talvenik::tests
