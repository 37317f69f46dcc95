// The client as the board's terminal on the simulated platform, on virtual
// time.
#include "client/board_terminal.h"
#include "client/client_platform.h"

#include <gtest/gtest.h>

#include "platform/simulated_line.h"
#include "serial/port_driver.h"

namespace talvenik::client {
namespace {

class BoardTerminalTest : public testing::Test {
 protected:
  BoardTerminalTest()
      : peer_(platform::SimulatedPeer::attach(platform_)), client_(platform_), serial_(client_) {
    serial_.setPortLine(1, "simulated");
    serial_.openPort("COM1:19200,N,8,1,RB8192,RTS");
  }

  // Runs the terminal until the board hangs up at the end; returns how many
  // cursor reports the board got.
  size_t answersUntil(platform::Micros hangUp) {
    peer_->dropCarrierAt(hangUp);
    DoorLink link(client_, serial_);
    BoardTerminal terminal(link, protocol_);
    EXPECT_EQ(TerminalExit::kLineLost, terminal.run());
    const std::string sent = peer_->sentText();
    return static_cast<size_t>(std::count(sent.begin(), sent.end(), 'R'));
  }

  platform::SimulatedPlatform platform_;
  std::shared_ptr<platform::SimulatedPeer> peer_;
  ClientPlatform client_;
  serial::SerialDriver serial_;
  puzzle::ProtocolConstants protocol_;
};

// A board that asks where the cursor is a few times a second, as one does
// while it finds out what the terminal can do, gets every answer.
TEST_F(BoardTerminalTest, ABoardsQueriesAreAllAnswered) {
  for (int i = 0; i < 120; ++i) peer_->deliverAt(i * 250'000, "\x1b[6n");
  peer_->deliverAt(40'000'000, "\x1b[6n\x1b[6n\x1b[6n");  // a burst after a pause
  EXPECT_EQ(123u, answersUntil(41'000'000));
  EXPECT_TRUE(peer_->sentText().starts_with("\x1b[1;1R"));
}

// A board that asks without end gets answers at the bounded rate only.
TEST_F(BoardTerminalTest, AFloodOfQueriesGetsAnswersAtTheBoundedRate) {
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += "\x1b[6n";
  for (int i = 0; i < 100; ++i) peer_->deliverAt(i * 100'000, hundred);  // 10 s
  const size_t answers = answersUntil(10'000'000);
  EXPECT_LE(answers, size_t{BoardTerminal::kAnswerBurst + 10 * BoardTerminal::kAnswersPerSecond});
  EXPECT_GE(answers, size_t{9 * BoardTerminal::kAnswersPerSecond});
}

}  // namespace
}  // namespace talvenik::client
