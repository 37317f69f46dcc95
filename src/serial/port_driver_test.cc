/*
 * Checks the serial driver against a simulated far end: buffering, flow control, transmit
 * time-outs, resumed sends, waits, and opening and closing. A test opens record 1 through the rig,
 * scripts the far end (bytes, CTS, XOFF, pace, carrier), calls the driver, then looks at what came
 * back, what the far end got and how far the simulated clock moved. Times are in microseconds on
 * that clock, so a wait that ends at once shows as an unchanged time and a wait of seconds can be
 * checked exactly. Events for a later moment must be scheduled before the blocking driver call,
 * because the test regains control only when that call returns.
 */
#include "serial/port_driver.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/simulated_line.h"

namespace talvenik::serial {
namespace {

using platform::kTickMicros;
using platform::Micros;

// A driver on the simulated platform with one far end behind every device.
struct Rig {
  explicit Rig(platform::LocalTime start = platform::LocalTime{2026, 12, 22, 13, 5, 10, 0})
      : platform(start) {}
  // The order of these members matters: the peer attaches to the platform and the driver keeps a
  // reference to it, so the platform comes first. Destruction runs the other way, and the driver
  // closes its ports while the platform and the peer still exist.
  platform::SimulatedPlatform platform;
  std::shared_ptr<platform::SimulatedPeer> peer = platform::SimulatedPeer::attach(platform);
  SerialDriver driver{platform};

  // The options are appended to the open string as they stand, so a non-empty value brings its own
  // leading comma. A failed ASSERT here leaves only this function; the test that called it goes
  // on.
  void open(const std::string& options) {
    driver.openPort("COM1:19200,N,8,1" + options);
    ASSERT_EQ(0, driver.lastSerialError());
  }
};

// n letters, none of them XON or XOFF, different from their neighbours.
std::string letters(int n, int from = 0) {
  // The start shifts the pattern: letters(100, 7) begins with H where letters(100) begins with A,
  // so bytes left from an earlier delivery cannot pass for the new ones.
  std::string text;
  for (int i = 0; i < n; ++i) text.push_back(static_cast<char>('A' + (from + i) % 26));
  return text;
}

class PortDriverTest : public ::testing::Test {
 protected:
  // Must stay ahead of the two references below, which are bound to its parts during construction.
  Rig rig_;
  SerialDriver& driver_ = rig_.driver;
  platform::SimulatedPeer& peer_ = *rig_.peer;
};

TEST_F(PortDriverTest, ReadTakesWhatIsWaitingUpToTheNumberWanted) {
  rig_.open("");
  peer_.deliver("abc");
  EXPECT_EQ(3, driver_.bytesWaiting());
  EXPECT_EQ("ab", driver_.readReceived(2));
  // One byte is still waiting, so asking for none is a plain empty read with code 0. On an empty
  // buffer the driver checks the count first, and any amount wanted gives 62, as the last read
  // here shows.
  EXPECT_EQ("", driver_.readReceived(0));
  EXPECT_EQ(0, driver_.lastSerialError());
  EXPECT_EQ("c", driver_.readReceived(10));
  EXPECT_EQ("", driver_.readReceived(10));
  EXPECT_EQ(62, driver_.lastSerialError());
}

TEST_F(PortDriverTest, BytesAcrossTheBufferEndComeBackInOrder) {
  rig_.open(",RB128");
  peer_.deliver(letters(100));
  EXPECT_EQ(letters(100), driver_.readReceived(100));
  peer_.deliver(letters(100, 7));  // 28 bytes to the end, 72 from index 0
  EXPECT_EQ(letters(100, 7), driver_.readReceived(100));
  // Both indexes have moved 200 places round a ring of 128, and 200 - 128 = 72. Equal indexes mean
  // empty here, but a full ring has them equal too; the driver tells the two apart by its count.
  EXPECT_EQ(72, driver_.port(1).tail);
  EXPECT_EQ(72, driver_.port(1).head);
}

TEST_F(PortDriverTest, FullBufferLosesNewBytesAndKeepsTheOld) {
  rig_.open(",RB128");
  // With no flow control nothing pauses the far end, so the last two of the 130 letters meet a
  // full ring and are dropped.
  peer_.deliver(letters(130));
  EXPECT_EQ(128, driver_.bytesWaiting());
  EXPECT_EQ(letters(128), driver_.readReceived(200));
}

TEST_F(PortDriverTest, RtsDropsAboveTheHighWaterMarkAndRisesAtTheLowOne) {
  rig_.open(",RB1024,RTS");
  EXPECT_TRUE(peer_.requestToSend());
  // 960 is the high-water mark itself. The driver acts only when the count is greater than the
  // mark, so RTS stays up until the next byte.
  peer_.deliver(letters(960));
  EXPECT_EQ(960, driver_.bytesWaiting());
  EXPECT_TRUE(peer_.requestToSend());
  peer_.deliver("x");
  EXPECT_EQ(961, driver_.bytesWaiting());
  EXPECT_FALSE(peer_.requestToSend());
  driver_.readReceived(928);  // 33 left
  EXPECT_FALSE(peer_.requestToSend());
  driver_.readReceived(1);  // 32 left
  EXPECT_TRUE(peer_.requestToSend());
  EXPECT_FALSE(driver_.port(1).receiveThrottled);
}

// Where RTS reaches nobody (a pty, a socket) the bytes past the one that
// drops RTS stay in the host until RTS rises again: none is lost.
TEST_F(PortDriverTest, LineWithoutAWireHoldsInputInTheHostWhileRtsIsDown) {
  peer_.setWire(false);
  rig_.open(",RB1024,RTS");
  const std::string sent = letters(3000);
  peer_.deliver(sent);
  // The receive routine shortens its last request so as not to pass the byte that drops RTS: it
  // asks for 256 three times, then for 961 - 768 = 193, and stops. The other 2039 bytes stay with
  // the host.
  EXPECT_EQ(961, driver_.bytesWaiting());
  EXPECT_FALSE(peer_.requestToSend());
  EXPECT_EQ(3000u - 961, peer_.pendingInput());
  // Held input wakes no wait.
  driver_.waitForInput(rig_.platform.now() + 1'000'000);
  // bytesWaiting has already reported the buffered bytes, so this wait has nothing new to return
  // for and runs its full second.
  EXPECT_EQ(1'000'000, rig_.platform.now());
  std::string received;
  // Emptying the buffer raises RTS, so the next wait takes in up to 961 held bytes and returns
  // without sleeping. Four passes fetch 961, 961, 961 and 117 bytes, and the clock stays where the
  // wait above left it.
  for (;;) {
    received += driver_.readReceived(driver_.bytesWaiting());
    if (received.size() >= sent.size()) break;
    driver_.waitForInput(rig_.platform.now() + 1'000'000);
  }
  EXPECT_EQ(sent, received);
  EXPECT_EQ(1'000'000, rig_.platform.now());
}

// The wait of every loop: it returns at once for bytes the loop has not
// been told of, even when an operation other than a read took them in, and
// sleeps on bytes the loop has seen.
TEST_F(PortDriverTest, WaitForInputNeverSleepsOnBytesTheLoopHasNotSeen) {
  rig_.open(",RB1024,RTS");
  peer_.deliverAtCarrierCheck("abc");
  EXPECT_TRUE(driver_.carrierPresent());  // the host hands the bytes over now
  driver_.waitForInput(10'000'000);
  EXPECT_EQ(0, rig_.platform.now());
  EXPECT_EQ(3, driver_.bytesWaiting());
  driver_.waitForInput(10'000'000);  // three seen, more wanted: sleeps
  EXPECT_EQ(10'000'000, rig_.platform.now());
  peer_.deliverAt(12'000'000, "d");
  driver_.waitForInput(20'000'000);
  EXPECT_EQ(12'000'000, rig_.platform.now());
  EXPECT_EQ("abcd", driver_.readReceived(10));
  peer_.dropCarrier();
  // With the carrier gone a wait returns at once however often it is called. A loop built on it
  // has to check the carrier itself, or it would spin.
  driver_.waitForInput(30'000'000);
  driver_.waitForInput(30'000'000);
  EXPECT_EQ(12'000'000, rig_.platform.now());
}

// Keys end the wait only of a loop that asks for them; for the others they
// stay with the console.
TEST_F(PortDriverTest, KeysWakeOnlyTheLoopsThatReadThem) {
  rig_.open(",RB1024,RTS");
  rig_.platform.simulatedConsole().pushText("k");
  driver_.waitForInput(5'000'000);
  EXPECT_EQ(5'000'000, rig_.platform.now());
  EXPECT_TRUE(rig_.platform.simulatedConsole().hasKey());
  // The key that the first wait left on the console ends this one immediately, so the clock does
  // not move on towards 9 seconds.
  driver_.waitForInput(9'000'000, SerialDriver::Keys::kWake);
  EXPECT_EQ(5'000'000, rig_.platform.now());
}

TEST_F(PortDriverTest, TextsGoOutAsTheirSendsWould) {
  rig_.open(",RB1024,RTS");
  // The empty text must add no byte and must not keep the texts after it from going out.
  driver_.sendTexts({"\x01\x02", "", "data", "ck"});
  EXPECT_EQ(0, driver_.lastSerialError());
  // The literal is in two pieces because d and a are hex digits: joined, they would be read as
  // part of the \x02 escape.
  EXPECT_EQ(
      "\x01\x02"
      "datack",
      peer_.takeSentText());
}

TEST_F(PortDriverTest, FlushReleasesAPausedFarEnd) {
  rig_.open(",RB128,RTS");
  peer_.deliver(letters(100));
  EXPECT_EQ(100, driver_.bytesWaiting());
  EXPECT_FALSE(peer_.requestToSend());
  // Discarding sets the count to 0, which is below the low-water mark, so RTS rises although no
  // byte was read.
  driver_.flushReceive();
  EXPECT_EQ(0, driver_.bytesWaiting());
  EXPECT_TRUE(peer_.requestToSend());
}

TEST_F(PortDriverTest, XoffForEveryByteAboveTheMarkAndXonOnceDrained) {
  rig_.open(",RB128,XON");
  peer_.deliver(letters(64));
  EXPECT_EQ(64, driver_.bytesWaiting());
  EXPECT_EQ("", peer_.sentText());
  peer_.deliver(letters(2));
  // The 65th and the 66th byte are both above the mark of 64, and each sends its own XOFF.
  EXPECT_EQ(66, driver_.bytesWaiting());
  EXPECT_EQ("\x13\x13", peer_.takeSentText());
  driver_.readReceived(33);  // 33 left
  EXPECT_EQ("", peer_.sentText());
  driver_.readReceived(1);
  EXPECT_EQ("\x11", peer_.sentText());
}

TEST_F(PortDriverTest, XonWithoutXoffIsData) {
  rig_.open(",XON");
  // No XOFF came before, so there is no hold to release and the byte is stored like any other.
  peer_.deliver("\x11");
  EXPECT_EQ("\x11", driver_.readReceived(1));
}

TEST_F(PortDriverTest, CtsLowHoldsTheSenderUntilItRises) {
  rig_.open(",RTS");
  peer_.setClearToSend(false);
  peer_.setClearToSendAt(2'000'000, true);
  driver_.sendText("go");
  EXPECT_EQ(0, driver_.lastSerialError());
  ASSERT_EQ("go", peer_.sentText());
  // CTS is looked at again at least once a tick during the wait, so the first byte follows the
  // rise by a tick at most.
  EXPECT_GE(peer_.sent()[0].at, 2'000'000);
  EXPECT_LE(peer_.sent()[0].at, 2'000'000 + kTickMicros);
}

TEST_F(PortDriverTest, CtsHeldLowTimesOutAfterNinetyTicks) {
  rig_.open(",RTS");
  peer_.setClearToSend(false);
  // A key waiting on the local keyboard wakes every wait; the send must
  // still run its time-out on the clock.
  rig_.platform.simulatedConsole().pushKey({'k', 0});
  const Micros start = rig_.platform.now();
  driver_.sendText("go");
  EXPECT_EQ(24, driver_.lastSerialError());
  EXPECT_EQ("", peer_.sentText());
  const Micros waited = rig_.platform.now() - start;
  // The start is a whole tick count, possibly taken late in its tick, so 90 counted ticks may last
  // little more than 89. The check runs about once a tick and may notice the end up to one tick
  // late.
  EXPECT_GE(waited, 89 * kTickMicros);
  EXPECT_LE(waited, 91 * kTickMicros);
}

// The time-out runs on the session clock: a step of the wall clock either
// way during the wait neither cuts it short nor stretches it.
TEST_F(PortDriverTest, TransmitTimeOutIgnoresClockSteps) {
  rig_.open(",RTS");
  peer_.setClearToSend(false);
  for (Micros step : {Micros{120'000'000}, Micros{-10'000'000}}) {
    SCOPED_TRACE(step);
    const Micros start = rig_.platform.now();
    // 90 ticks are about 4.9 seconds, so a step after one second falls inside the wait. Measured
    // on the wall clock, the step of 120 seconds forward would end the wait at once and the step
    // of 10 seconds back would lengthen it.
    rig_.platform.at(start + 1'000'000, [&] { rig_.platform.stepWallClock(step); });
    driver_.sendText(step > 0 ? "up" : "down");
    EXPECT_EQ(24, driver_.lastSerialError());
    const Micros waited = rig_.platform.now() - start;
    EXPECT_GE(waited, 89 * kTickMicros);
    EXPECT_LE(waited, 91 * kTickMicros);
  }
}

TEST(PortDriverMidnightTest, TransmitTimeOutIsNotCutShortByMidnight) {
  // Three seconds before midnight is about 55 ticks, so the count restarts during the wait. From a
  // start of 1572985 to a restarted count of 0 the driver adds a day's 1573040 ticks and gets 55;
  // the bare difference, cut to 16 bits, would be 65415 and count as a time-out.
  Rig rig(platform::LocalTime{2026, 12, 31, 23, 59, 57, 0});
  rig.open(",RTS");
  rig.peer->setClearToSend(false);
  const Micros start = rig.platform.now();
  rig.driver.sendText("x");
  EXPECT_EQ(24, rig.driver.lastSerialError());
  EXPECT_GE(rig.platform.now() - start, 89 * kTickMicros);
}

TEST(PortDriverXoffTest, XoffHoldsTheSenderUntilXonOrAnyOtherByte) {
  struct Case {
    const char* release;  // nullptr: nothing comes
    int error;
    int stored;
  };
  // XON releases the sender and is taken out of the input, another byte releases it and is kept as
  // data, and silence runs into the time-out.
  const Case cases[] = {{"\x11", 0, 0}, {"z", 0, 1}, {nullptr, 24, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.release ? c.release : "none");
    Rig rig;
    rig.open(",XON");
    rig.peer->sendXoff();
    if (c.release) rig.peer->deliverAt(1'000'000, c.release);
    rig.driver.sendText("ab");
    EXPECT_EQ(c.error, rig.driver.lastSerialError());
    EXPECT_EQ(c.error == 0 ? "ab" : "", rig.peer->sentText());
    if (c.error == 0) {
      EXPECT_GE(rig.peer->sent()[0].at, 1'000'000);
      // Arriving input ends the pause between two checks, even an XON that stores nothing, because
      // the receive routine counts the bytes the line gave. The send therefore goes on before the
      // tick is over.
      EXPECT_LT(rig.peer->sent()[0].at, 1'000'000 + kTickMicros);
    }
    EXPECT_EQ(c.stored, rig.driver.bytesWaiting());
  }
}

TEST_F(PortDriverTest, XoffArrivingDuringASendHoldsItsRest) {
  rig_.open(",XON");
  peer_.onTransmit([&](uint8_t byte) {
    if (byte != 'b') return;
    peer_.sendXoff();
    peer_.deliverAt(rig_.platform.now() + 1'000'000, "\x11");
  });
  driver_.sendText("abcd");
  EXPECT_EQ(0, driver_.lastSerialError());
  ASSERT_EQ("abcd", peer_.sentText());
  EXPECT_EQ(0, peer_.sent()[1].at);
  // The driver runs the receive routine before each byte, so the XOFF sent on b is seen before c,
  // which then waits for the XON a second later.
  EXPECT_GE(peer_.sent()[2].at, 1'000'000);
}

TEST_F(PortDriverTest, TimedOutSendContinuesOnlyWhenTheSameTextComesAgain) {
  rig_.open(",RTS");
  int sent = 0;
  peer_.onTransmit([&](uint8_t) {
    if (++sent == 4) peer_.setClearToSend(false);  // the fifth character cannot go
  });
  driver_.sendText("ABCDEFGH");
  EXPECT_EQ(24, driver_.lastSerialError());
  EXPECT_EQ("ABCD", peer_.sentText());
  peer_.setClearToSend(true);
  driver_.sendText("ABCDEFGH");
  EXPECT_EQ(0, driver_.lastSerialError());
  // The second call went on from the stored position 5 and sent only EFGH. Starting over would
  // have left ABCDABCDEFGH.
  EXPECT_EQ("ABCDEFGH", peer_.takeSentText());

  // Counting from zero again makes CTS fall after the next fourth byte, which sets up a second
  // timed-out send.
  sent = 0;
  driver_.sendText("ABCDEFGH");
  EXPECT_EQ("ABCD", peer_.takeSentText());
  peer_.setClearToSend(true);
  driver_.sendText("0123456789");  // another text: whole, not from its fifth
  EXPECT_EQ("0123456789", peer_.takeSentText());
  // Completing the digits cleared the stored position, so the text that had timed out is now sent
  // from its first byte.
  driver_.sendText("ABCDEFGH");
  EXPECT_EQ("ABCDEFGH", peer_.takeSentText());
}

TEST_F(PortDriverTest, PacedTransmitterIsWaitedForWithoutTimingOut) {
  rig_.open("");
  peer_.setTransmitPace(2400);
  driver_.sendText("0123456789");
  EXPECT_EQ(0, driver_.lastSerialError());
  ASSERT_EQ("0123456789", peer_.sentText());
  // The tenth byte waits for the nine before it. The 90-tick limit starts afresh for each byte, so
  // a slow line does not use it up over a long text.
  EXPECT_GE(peer_.sent().back().at, 9 * 4166);  // 10 bits at 2400 baud a byte
}

TEST_F(PortDriverTest, SendingWithoutWaitingTakesWhatTheLineTakesNow) {
  rig_.open(",XON");
  peer_.setTransmitPace(9600);
  EXPECT_EQ(1u, driver_.sendWithoutWaiting("abc"));  // one byte fills the transmitter
  EXPECT_EQ(0u, driver_.sendWithoutWaiting("bc"));
  driver_.waitForTransmitter(60'000'000);
  EXPECT_EQ(1'042, rig_.platform.now());  // 10 bits at 9600 baud
  EXPECT_EQ(1u, driver_.sendWithoutWaiting("bc"));
  peer_.sendXoff();
  driver_.waitForTransmitter(60'000'000);
  EXPECT_EQ(0u, driver_.sendWithoutWaiting("c"));  // held, and not waited for
  const Micros held = rig_.platform.now();
  driver_.waitForTransmitter(60'000'000);
  // While XOFF is in force the wait is cut to one tick, whatever the deadline, so the caller soon
  // gets to look again.
  EXPECT_LE(rig_.platform.now(), held + kTickMicros);
  peer_.sendXon();
  driver_.waitForTransmitter(60'000'000);
  EXPECT_EQ(1u, driver_.sendWithoutWaiting("c"));
  EXPECT_EQ("abc", peer_.sentText());
  peer_.dropCarrier();
  // Reporting all three bytes as gone lets the caller drop them instead of keeping output for a
  // line that will not take it.
  EXPECT_EQ(3u, driver_.sendWithoutWaiting("xyz"));  // gone nowhere, nothing waits
  EXPECT_EQ("abc", peer_.sentText());
}

TEST_F(PortDriverTest, CarrierFollowsTheFarEnd) {
  rig_.open(",RTS");
  peer_.dropCarrierAt(1'000'000);
  EXPECT_TRUE(driver_.carrierPresent());
  rig_.platform.advance(1'000'000);
  EXPECT_FALSE(driver_.carrierPresent());
  // Nothing will release a held sender now: no 90-tick wait.
  peer_.setClearToSend(false);
  const Micros before = rig_.platform.now();
  driver_.sendText("x");
  EXPECT_EQ(24, driver_.lastSerialError());
  // The sender checks the carrier before its first pause, so it fails without letting any time
  // pass.
  EXPECT_EQ(before, rig_.platform.now());
}

TEST_F(PortDriverTest, ClosedRecordRefusesEveryOperation) {
  const std::function<void()> operations[] = {
      [&] { EXPECT_FALSE(driver_.carrierPresent()); },
      [&] { EXPECT_EQ(0, driver_.bytesWaiting()); },
      [&] { EXPECT_EQ("", driver_.readReceived(5)); },
      [&] { driver_.sendText("x"); },
      [&] { driver_.flushReceive(); },
      [&] { driver_.setFlowControl("R"); },
  };
  for (const auto& operation : operations) {
    operation();
    EXPECT_EQ(52, driver_.lastSerialError());
  }
  EXPECT_TRUE(peer_.openedLineNames().empty());
  // Closing a closed record is no error, and it replaces the 52 left by the last operation with 0.
  driver_.closePort();
  EXPECT_EQ(0, driver_.lastSerialError());
}

TEST_F(PortDriverTest, SelectPortTakesRecordsOneToFour) {
  for (int bad : {0, 5, -1}) {
    driver_.selectPort(bad);
    EXPECT_EQ(5, driver_.lastSerialError());
    EXPECT_EQ(1, driver_.currentRecord());
  }
  rig_.open("");
  driver_.selectPort(2);
  EXPECT_EQ(0, driver_.lastSerialError());
  // Record 1 is open and would answer with code 0, so the 52 that follows shows that the selection
  // really moved to record 2.
  EXPECT_EQ(0, driver_.bytesWaiting());
  EXPECT_EQ(52, driver_.lastSerialError());
}

TEST_F(PortDriverTest, ClosingGivesTheDeviceBackAsFoundAndAllowsAReopen) {
  const platform::LineSettings found{9600, 'N', 8, 1};
  peer_.setSettings(found);
  driver_.openPort("COM1:2400,E,7,1,RTS");
  ASSERT_EQ(0, driver_.lastSerialError());
  EXPECT_EQ((platform::LineSettings{2400, 'E', 7, 1}), peer_.settings());
  EXPECT_TRUE(peer_.requestToSend());
  peer_.deliver("left over");
  EXPECT_EQ(9, driver_.bytesWaiting());
  driver_.closePort();
  EXPECT_EQ(0, driver_.lastSerialError());
  EXPECT_FALSE(peer_.lineOpen());
  EXPECT_EQ(found, peer_.settings());
  EXPECT_FALSE(peer_.requestToSend());
  EXPECT_FALSE(driver_.port(1).isOpen);

  // Closing resets the whole record, so the same one can be opened again; the nine unread bytes
  // went with the old buffer.
  rig_.open("");
  EXPECT_EQ(0, driver_.bytesWaiting());  // a fresh, empty buffer
}

TEST(PortDriverLifetimeTest, DestroyingTheDriverClosesEveryPort) {
  platform::SimulatedPlatform platform;
  std::shared_ptr<platform::SimulatedPeer> peer = platform::SimulatedPeer::attach(platform);
  {
    // The inner scope ends the driver's life while the platform and the peer live on, so the peer
    // can still be asked whether its line was closed.
    SerialDriver driver(platform);
    driver.openPort("COM1:2400,N,8,1");
    ASSERT_TRUE(peer->lineOpen());
  }
  EXPECT_FALSE(peer->lineOpen());
}

}  // namespace
}  // namespace talvenik::serial
