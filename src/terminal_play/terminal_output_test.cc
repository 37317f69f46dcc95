// Frames to the caller's terminal on a 9600 bps line of the simulated
// platform, with virtual time: the newest frame goes out, the ones in
// between are dropped, and nothing waits behind a backlog.
#include "terminal_play/terminal_output.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/simulated_line.h"
#include "terminal_play/caller_terminal_model.h"

namespace talvenik::terminal_play {
namespace {

using platform::Micros;
using Frame = std::array<uint8_t, platform::kVideoBytes>;

constexpr Micros kByteAt9600 = 1'042;  // 10 bits

// Frame n of an animation: ten rows of its own letter and colour.
Frame animationFrame(int n, uint8_t mark = ' ') {
  Frame f;
  for (int cell = 0; cell < platform::kScreenCells; ++cell) {
    const bool moving = cell >= 5 * 80 && cell < 15 * 80;
    f[cell * 2] = static_cast<uint8_t>(moving ? 'a' + n % 26 : ' ');
    f[cell * 2 + 1] = static_cast<uint8_t>(moving ? 0x10 + n % 7 : 0x07);
  }
  f[0] = mark;
  return f;
}

class TerminalOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    peer_->setTransmitPace(9600);
    serial_.openPort("COM1:9600,N,8,1");
    ASSERT_EQ(0, serial_.lastSerialError());
    output_.begin();
  }

  // The terminal after the bytes sent up to time (all, by default), and the
  // time of the last of them.
  CallerTerminalModel terminalAt(Micros time = INT64_MAX) {
    CallerTerminalModel terminal({CallerTerminalModel::Wrap::kAtOnce, false, true});
    for (const auto& sent : peer_->sent()) {
      if (sent.at > time) break;
      terminal.feed(std::string(1, static_cast<char>(sent.byte)));
    }
    return terminal;
  }

  platform::SimulatedPlatform platform_;
  std::shared_ptr<platform::SimulatedPeer> peer_ = platform::SimulatedPeer::attach(platform_);
  serial::SerialDriver serial_{platform_};
  TerminalOutput output_{serial_, platform_, Charset::kCp437};
};

TEST_F(TerminalOutputTest, ASlowLineGetsTheNewestFrameAndSkipsTheOnesBetween) {
  // 50 frames a second for two seconds; each difference is about 800 bytes,
  // most of a second at 9600 bps.
  for (int n = 0; n < 100; ++n) {
    output_.present(animationFrame(n).data());
    output_.sleepFor(20'000);
  }
  const Micros presentedAll = platform_.now();
  EXPECT_TRUE(output_.flush(presentedAll + 10'000'000));
  EXPECT_EQ(100, output_.framesPresented());
  EXPECT_LE(output_.framesSent(), 4);
  // Done within two differences of the last present, not after 100 of them.
  EXPECT_LT(peer_->sent().back().at, presentedAll + 2 * 900 * kByteAt9600);
  const Frame last = animationFrame(99);
  EXPECT_EQ(0, std::memcmp(last.data(), terminalAt().cells(), last.size()));
  EXPECT_EQ(0, terminalAt().scrolls());
}

TEST_F(TerminalOutputTest, AKeysEffectIsNotBehindTheAnimationsBacklog) {
  // At 1 s a key marks the top-left cell; the animation goes on with it.
  Micros keyAt = 0;
  for (int n = 0; n < 100; ++n) {
    const bool afterKey = n >= 50;
    if (n == 50) keyAt = platform_.now();
    output_.present(animationFrame(n, afterKey ? 'K' : ' ').data());
    output_.sleepFor(20'000);
  }
  output_.flush(platform_.now() + 10'000'000);
  // The first moment the caller sees the mark: at most the difference under
  // way at the key, then the one with the mark.
  Micros seen = -1;
  for (const auto& sent : peer_->sent()) {
    if (sent.at < keyAt) continue;
    if (terminalAt(sent.at).cells()[0] == 'K') {
      seen = sent.at;
      break;
    }
  }
  ASSERT_GE(seen, 0);
  EXPECT_LT(seen - keyAt, 2 * 900 * kByteAt9600);
}

TEST_F(TerminalOutputTest, WaitsKeepTheBytesMovingAndSeeInputAtOnce) {
  output_.present(animationFrame(1).data());
  EXPECT_TRUE(output_.busy());
  peer_->deliverAt(100'000, "x");
  while (serial_.bytesWaiting() == 0) {
    output_.waitForInput(60'000'000, serial::SerialDriver::Keys::kIgnore);
  }
  EXPECT_EQ(100'000, platform_.now());
  EXPECT_TRUE(output_.busy());
  while (output_.busy()) output_.waitForInput(60'000'000, serial::SerialDriver::Keys::kIgnore);
  // Every byte went as soon as the transmitter was free.
  EXPECT_LE(peer_->sent().back().at, static_cast<Micros>(peer_->sent().size()) * kByteAt9600);
  output_.end(platform_.now() + 1'000'000);
  EXPECT_TRUE(terminalAt().cursorVisible());
}

TEST_F(TerminalOutputTest, ALostCarrierEndsTheFlushAtOnce) {
  output_.present(animationFrame(1).data());
  peer_->dropCarrierAt(50'000);
  output_.flush(60'000'000);
  EXPECT_LE(platform_.now(), 50'000 + kByteAt9600);
  const size_t sent = peer_->sent().size();
  output_.present(animationFrame(2).data());
  output_.sleepFor(1'000'000);
  EXPECT_EQ(sent, peer_->sent().size());
}

TEST_F(TerminalOutputTest, ARepaintDrawsTheWholeScreenOnAGarbledTerminal) {
  output_.flush(platform_.now() + 10'000'000);
  output_.repaint();  // before any frame: nothing to draw
  EXPECT_FALSE(output_.busy());
  const Frame frame = animationFrame(3, 'x');
  output_.present(frame.data());
  // The repaint asked for mid-frame: the frame under way still goes out whole.
  platform_.advance(100 * kByteAt9600);
  output_.repaint();
  EXPECT_TRUE(output_.flush(platform_.now() + 10'000'000));
  const size_t before = peer_->sent().size();
  output_.present(frame.data());
  EXPECT_TRUE(output_.flush(platform_.now() + 10'000'000));
  EXPECT_EQ(before, peer_->sent().size());  // the same frame again: nothing new

  // The terminal loses its screen (a resize); Ctrl-L draws it all again.
  CallerTerminalModel terminal = terminalAt();
  EXPECT_EQ(0, std::memcmp(frame.data(), terminal.cells(), frame.size()));
  terminal.feed("\x1b[2J\x1b[Hgarbage\x1b[?25h");
  output_.repaint();
  EXPECT_TRUE(output_.flush(platform_.now() + 10'000'000));
  std::string repaint;
  for (size_t i = before; i < peer_->sent().size(); ++i) {
    repaint += static_cast<char>(peer_->sent()[i].byte);
  }
  EXPECT_TRUE(repaint.starts_with(kPlayStartBytes));
  terminal.feed(repaint);
  EXPECT_EQ(0, std::memcmp(frame.data(), terminal.cells(), frame.size()));
  EXPECT_FALSE(terminal.cursorVisible());
}

}  // namespace
}  // namespace talvenik::terminal_play

namespace talvenik::terminal_play {
namespace {

// A repaint or a new size sends the newest frame whole from a clear, so that
// a screen the terminal scrambled (or a window grown larger) is right and
// clean again; on a larger terminal the corner is written as any cell.
TEST_F(TerminalOutputTest, ARepaintOrANewSizeSendsTheNewestFrameWholeFromAClear) {
  Frame frame = animationFrame(3, 'x');
  frame[(24 * 80 + 79) * 2] = 'z';
  output_.present(frame.data());
  EXPECT_TRUE(output_.flush(platform_.now() + 10'000'000));
  for (const auto& [rows, columns] : {std::pair{25, 80}, std::pair{30, 100}}) {
    CallerTerminalModel::Options options;
    options.rows = rows;
    options.columns = columns;
    CallerTerminalModel terminal(options);
    terminal.feed("\x1b[45mleft over\r\n");
    const size_t before = peer_->sent().size();
    if (columns == 80) {
      output_.repaint();
    } else {
      output_.resize(rows, columns);
    }
    EXPECT_TRUE(output_.flush(platform_.now() + 10'000'000));
    std::string bytes;
    for (size_t i = before; i < peer_->sent().size(); ++i) {
      bytes += static_cast<char>(peer_->sent()[i].byte);
    }
    EXPECT_NE(std::string::npos, bytes.find("\x1b[2J")) << columns;
    EXPECT_EQ(columns == 80, bytes.find("\x1b[@") != std::string::npos) << columns;
    terminal.feed(bytes);
    EXPECT_EQ(0, std::memcmp(frame.data(), terminal.cells(), frame.size())) << columns;
    EXPECT_TRUE(terminal.outsideClean()) << columns;
    EXPECT_EQ(0, terminal.scrolls()) << columns;
  }
}

}  // namespace
}  // namespace talvenik::terminal_play
