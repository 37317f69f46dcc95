// The built door played in a caller's own terminal: a tmux pane (UTF-8) on
// the door's pty through the caller's line relay, the pane's screen read
// back with its colours and held against the door's video memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>

#include "tests/caller_pane.h"
#include "tests/door_process.h"

namespace talvenik::tests {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kBoard = "Talvenik Test Board";  // the default installation's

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

}  // namespace
}  // namespace talvenik::tests
