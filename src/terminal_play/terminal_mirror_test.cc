// The door's screen drawn on the mirror reaches the caller's terminal as the
// sysop sees it, through its sleeps and waits, on a 9600 bps simulated line.
#include "terminal_play/terminal_mirror.h"

#include <gtest/gtest.h>

#include <cstring>

#include "display/direct_video.h"
#include "platform/simulated_line.h"
#include "terminal_play/caller_terminal_model.h"

namespace talvenik::terminal_play {
namespace {

using platform::Micros;

class TerminalMirrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    peer_->setTransmitPace(9600);
    serial_.openPort("COM1:9600,N,8,1");
    ASSERT_EQ(0, serial_.lastSerialError());
    // The screen as the door finds it after clearing.
    platform::VideoMemory& memory = platform_.simulatedConsole().video();
    for (int cell = 0; cell < platform::kScreenCells; ++cell) memory.setCell(cell, ' ', 0x07);
  }

  void play() {
    mirror_.attach(&output_);
    output_.begin();
  }

  CallerTerminalModel terminal() {
    CallerTerminalModel model({CallerTerminalModel::Wrap::kPending, false, true});
    model.feed(peer_->takeSentText());
    return model;
  }

  const uint8_t* sysopScreen() { return platform_.simulatedConsole().video().bytes(); }

  platform::SimulatedPlatform platform_;
  std::shared_ptr<platform::SimulatedPeer> peer_ = platform::SimulatedPeer::attach(platform_);
  TerminalMirror mirror_{platform_};
  serial::SerialDriver serial_{mirror_};
  TerminalOutput output_{serial_, mirror_, Charset::kCp437};
  display::DirectVideo video_{mirror_};
};

TEST_F(TerminalMirrorTest, PacedDrawingEndsWithTheCallerSeeingTheLastFrame) {
  play();
  // An animation of the door: rows filled one by one with paced pauses, far
  // more bytes than the line takes in the pauses.
  for (int step = 0; step < 40; ++step) {
    const int row = 1 + step % 25;
    video_.printAt(std::string(80, static_cast<char>('A' + step % 26)), row, 1,
                   static_cast<uint8_t>(0x10 + step % 0x70));
    video_.waitTicks(1);
  }
  video_.printAt("Z", 25, 80, 0x4E);  // the bottom-right cell too
  // The door then waits for a key: its wait carries the rest out.
  const Micros keyAt = platform_.now() + 3'000'000;
  peer_->deliverAt(keyAt, "x");
  while (serial_.bytesWaiting() == 0) serial_.waitForInput(keyAt + 10'000'000);
  EXPECT_EQ(keyAt, platform_.now());  // the key seen at once
  EXPECT_FALSE(output_.busy());
  const CallerTerminalModel shown = terminal();
  EXPECT_EQ(0, std::memcmp(sysopScreen(), shown.cells(), platform::kVideoBytes));
  EXPECT_EQ(0, shown.scrolls());
  EXPECT_LT(output_.framesSent(), output_.framesPresented());  // frames were dropped
}

TEST_F(TerminalMirrorTest, SleepsSendFramesWhileTheyLast) {
  play();
  video_.printAt("Hello", 12, 38, 0x0E);
  const Micros start = platform_.now();
  mirror_.sleepFor(500'000);
  EXPECT_EQ(start + 500'000, platform_.now());  // the sleep is as long as asked
  EXPECT_FALSE(output_.busy());
  EXPECT_EQ(0, std::memcmp(sysopScreen(), terminal().cells(), platform::kVideoBytes));
}

TEST_F(TerminalMirrorTest, WithNoOutputAttachedNothingGoesToTheLine) {
  video_.printAt("Local", 1, 1, 0x07);
  video_.waitTicks(3);
  serial_.waitForInput(platform_.now() + 1'000'000);
  EXPECT_TRUE(peer_->sent().empty());
  EXPECT_EQ('L', platform_.simulatedConsole().video().character(0));
  EXPECT_GT(platform_.simulatedConsole().presentCount(), 0);
}

}  // namespace
}  // namespace talvenik::terminal_play
