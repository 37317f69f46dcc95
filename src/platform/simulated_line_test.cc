/*
 * Plays a scripted far end against the door's end of one line on the same virtual clock. Each test
 * opens the line through the platform, queues or performs far-end actions, then lets waits,
 * advances or transmits move things on, and checks both what the door saw and the exact virtual
 * time. Because waits jump from event to event, the times are exact values, not tolerances.
 */
#include "platform/simulated_line.h"

#include <gtest/gtest.h>

namespace talvenik::platform {
namespace {

class SimulatedLineTest : public ::testing::Test {
 protected:
  SimulatedPlatform platform_;
  // Built from platform_, so it has to stay declared after it: members are constructed in
  // declaration order.
  std::shared_ptr<SimulatedPeer> peer_ = SimulatedPeer::attach(platform_);

  std::unique_ptr<Line> open() {
    // Starts as an error so that the check for kNone proves openLine() wrote its result on success
    // too.
    LineOpenError error = LineOpenError::kBadSpec;
    std::unique_ptr<Line> line = platform_.openLine("/dev/ttyS1", &error);
    EXPECT_EQ(LineOpenError::kNone, error);
    return line;
  }

  // One receive() of at most 64 bytes; anything beyond that stays pending.
  static std::string receive(Line& line) {
    uint8_t buffer[64];
    return std::string(reinterpret_cast<char*>(buffer), line.receive(buffer, sizeof buffer));
  }
};

TEST_F(SimulatedLineTest, ScriptedBytesAndCarrierLossEndTheWaitAtTheirTime) {
  std::unique_ptr<Line> line = open();
  peer_->deliverAt(1'500'000, "hi");
  peer_->dropCarrierAt(4'000'000);
  platform_.wait(60'000'000);
  EXPECT_EQ(1'500'000, platform_.now());
  // The bytes have to be taken before the next wait, which would otherwise return at once, still
  // at 1,500,000.
  EXPECT_EQ("hi", receive(*line));
  EXPECT_TRUE(line->carrierPresent());
  platform_.wait(60'000'000);
  EXPECT_EQ(4'000'000, platform_.now());
  EXPECT_FALSE(line->carrierPresent());
  // The loss ends that one wait; later ones run to their deadline.
  platform_.wait(5'000'000);
  // Deadlines are points on the now() clock, not durations: from 4,000,000 this wait lasts one
  // second, not five.
  EXPECT_EQ(5'000'000, platform_.now());
}

// A far end that hangs up after its last words: the door reads them all
// before the carrier goes, and the loss still ends a wait.
TEST_F(SimulatedLineTest, AHangUpOnceReadComesAfterTheLastByte) {
  std::unique_ptr<Line> line = open();
  peer_->deliver("bye");
  peer_->dropCarrierOnceRead();
  uint8_t two[2];
  // Two of the three bytes are read, so one is still pending and the carrier must hold.
  ASSERT_EQ(2u, line->receive(two, sizeof two));
  EXPECT_TRUE(line->carrierPresent());
  EXPECT_EQ("e", receive(*line));
  EXPECT_FALSE(line->carrierPresent());
  platform_.wait(60'000'000);
  // The loss is already there when the wait begins, so it returns without moving the clock.
  EXPECT_EQ(0, platform_.now());
  // With nothing left to read it is at once.
  peer_->setCarrier(true);
  peer_->dropCarrierOnceRead();
  EXPECT_FALSE(line->carrierPresent());
}

TEST_F(SimulatedLineTest, RecordsWhatTheDoorSentWithItsTimeAndAnswers) {
  std::unique_ptr<Line> line = open();
  peer_->answer("ver", "OK", 2000);
  std::vector<uint8_t> seen;
  peer_->onTransmit([&](uint8_t byte) { seen.push_back(byte); });
  for (char c : std::string("aver")) {
    platform_.advance(10);
    line->transmit(static_cast<uint8_t>(c));
  }
  EXPECT_EQ("aver", peer_->sentText());
  // Four steps of 10 put the last byte at 40; the trigger is complete there, and the 2000 delay
  // makes the reply due at 2040.
  EXPECT_EQ((SimulatedPeer::Sent{40, 'r'}), peer_->sent().back());
  EXPECT_EQ(4u, seen.size());
  EXPECT_EQ(0u, peer_->pendingInput());
  platform_.wait(60'000'000);
  EXPECT_EQ(2040, platform_.now());
  EXPECT_EQ("OK", receive(*line));
}

TEST_F(SimulatedLineTest, PacedTransmitterIsBusyForOneCharacterTime) {
  std::unique_ptr<Line> line = open();
  peer_->setTransmitPace(9600);  // 10 bits of 8N1 take 1042 us
  ASSERT_TRUE(line->transmitReady());
  line->transmit('a');
  EXPECT_FALSE(line->transmitReady());
  // waitWritable() moves only from event to event, so stopping at 1042 instead of the deadline
  // depends on an event queued for the moment the transmitter is free.
  platform_.waitWritable(*line, 60'000'000);
  EXPECT_EQ(1042, platform_.now());
  EXPECT_TRUE(line->transmitReady());
}

TEST_F(SimulatedLineTest, OneLineAtATimeAndClosingRestoresTheDevice) {
  const LineSettings found{9600, 'N', 8, 1};
  peer_->setSettings(found);
  {
    std::unique_ptr<Line> line = open();
    EXPECT_TRUE(peer_->lineOpen());
    // Starts as kNone so that kInUse can only come from the refused open.
    LineOpenError error = LineOpenError::kNone;
    EXPECT_EQ(nullptr, platform_.openLine("/dev/ttyS1", &error));
    EXPECT_EQ(LineOpenError::kInUse, error);
    line->setRequestToSend(true);
    ASSERT_TRUE(line->applySettings({2400, 'E', 7, 1}));
  }
  EXPECT_FALSE(peer_->lineOpen());
  EXPECT_EQ(found, peer_->settings());
  EXPECT_FALSE(peer_->requestToSend());
  // The refused second open is recorded as well as the first.
  EXPECT_EQ(2u, peer_->openedLineNames().size());
}

}  // namespace
}  // namespace talvenik::platform
