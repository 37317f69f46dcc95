// The built door on a kernel pty, against a scripted remote client.
#include <gtest/gtest.h>

#include <csignal>

#include "puzzle/activation_box.h"
#include "terminal_play/terminal_query.h"
#include "tests/door_process.h"

namespace talvenik::tests {
namespace {

using namespace std::chrono_literals;

// Runs the door as a process, plays the remote client and checks what comes back and how the door
// ends. Each test first reads the whole intro, which ends with the countdown at 60, and only then
// sends the activation word, Escape, a hang-up or a signal, or lets the time run out. The
// activation dialogue is repeated over standard input and output and over Telnet.
const std::string kBox =
    "      \xD6" + std::string(66, '\xC4') + "\xB7\r\n" +
    "      \xBA You have 60 seconds to activate your REMOTE TALVENIK BOX PROGRAM.\xBA\r\n" +
    "      \xBA If this is your first time to play Talvenik Box then you need to \xBA\r\n" +
    "      \xBA download VUVUZ.ZIP.  Press the [ESC]ape key to return to the bbs.\xBA\r\n" +
    "      \xD3" + std::string(66, '\xC4') + "\xBD\r\n";

// A terminal that does not answer the query gets, once its wait is over,
// the box as it has always been sent, after an ANSI clear.
const std::string kIntro = std::string(terminal_play::kCharsetProbe) + terminal_play::kSizeProbe +
                           "\r\x1b[K\x1b[0m\x1b[H\x1b[2J\x0C" +
                           "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n" + kBox +
                           puzzle::terminalPlayOfferBytes() + "\x1b[11H\x1b[17C60";

class CallerActivationPtyTest : public ::testing::Test {
 protected:
  void SetUp() override { door_.writeDropFile(); }

  // The board name of the default installation's configuration.
  std::string boardName() const {
    const std::string config = door_.readFile("TALVENIK.CFG");
    std::string name = config.substr(0, config.find_first_of("\r\n"));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
  }

  DoorProcess door_;
};

TEST_F(CallerActivationPtyTest, IntroBoxThenCountdownThenAcknowledgement) {
  door_.start();
  EXPECT_EQ(kIntro, door_.readUntil(kIntro, 5s));
  // A tick rewrites only the two digits in place; the exact match also shows that nothing else
  // followed the intro.
  EXPECT_EQ("\x1b[11H\x1b[17C59", door_.readUntil("59", 3s));
  door_.send("TBOXRUN");
  const std::string got = door_.readUntil("TBOXGO", 3s);
  EXPECT_TRUE(got.ends_with("TBOXGO")) << got;
}

TEST_F(CallerActivationPtyTest, ActivationWordInTwoPiecesIsRecognised) {
  door_.start();
  ASSERT_EQ(kIntro, door_.readUntil(kIntro, 5s));
  door_.send("TBO");
  // Waiting for the next tick keeps the pieces apart, so the door has to remember TBO until the
  // rest comes.
  door_.readUntil("59", 3s);
  door_.send("XRUN");
  const std::string got = door_.readUntil("TBOXGO", 3s);
  EXPECT_TRUE(got.ends_with("TBOXGO")) << got;
}

TEST_F(CallerActivationPtyTest, EscapeFromTheClientReturnsToTheBoard) {
  door_.start();
  ASSERT_EQ(kIntro, door_.readUntil(kIntro, 5s));
  door_.send("\x1b");
  const std::string farewell = "\x1b[23H\x1b[0CReturning to " + boardName();
  // Countdown updates may come before the farewell, so only the end is compared.
  const std::string got = door_.readUntil(farewell, 5s);
  EXPECT_TRUE(got.ends_with(farewell)) << got;
  EXPECT_EQ(0, door_.waitForExit(3s));
}

TEST_F(CallerActivationPtyTest, HangingUpEndsTheDoorWithinASecond) {
  door_.start();
  ASSERT_EQ(kIntro, door_.readUntil(kIntro, 5s));
  door_.hangUp();
  EXPECT_EQ(0, door_.waitForExit(1s));
}

TEST_F(CallerActivationPtyTest, TerminationSignalEndsTheSessionInOrder) {
  door_.start();
  ASSERT_EQ(kIntro, door_.readUntil(kIntro, 5s));
  door_.signal(SIGTERM);
  EXPECT_EQ(0, door_.waitForExit(1s));
}

// The countdown's seconds are the host clock's: it steps at each whole
// second, so 57 shows no sooner than two seconds after the door started.
// How it runs out (every step to 00, then back to the board) is checked in
// virtual time with the activation's own tests.
TEST_F(CallerActivationPtyTest, CountdownStepsWithTheHostClock) {
  const auto started = std::chrono::steady_clock::now();
  door_.start();
  ASSERT_EQ(kIntro, door_.readUntil(kIntro, 5s));
  for (const char* step : {"59", "58", "57"}) {
    const std::string expected = std::string("\x1b[11H\x1b[17C") + step;
    EXPECT_EQ(expected, door_.readUntil(expected, 5s));
  }
  EXPECT_GE(std::chrono::steady_clock::now() - started, 2s);
  door_.hangUp();
  EXPECT_EQ(0, door_.waitForExit(3s));
}

TEST_F(CallerActivationPtyTest, CallerOnStandardInputAndOutput) {
  // Replaces the drop file from SetUp, so it has to come before the start.
  door_.writeDropFile("COM0:");
  door_.startOnStdio({{"TALVENIK_COM0", "stdio"}});
  ASSERT_EQ(kIntro, door_.readUntil(kIntro, 5s));
  door_.send("TBOXRUN");
  const std::string got = door_.readUntil("TBOXGO", 3s);
  EXPECT_TRUE(got.ends_with("TBOXGO")) << got;
  door_.hangUp();
  EXPECT_EQ(0, door_.waitForExit(3s));
}

// The word goes out with an explicit length of 10 (3 + 3 + 4), because its Telnet bytes include a
// zero that would end a plain literal.
TEST_F(CallerActivationPtyTest, CallerOverTelnet) {
  door_.startOverTelnet();
  const std::string got = door_.readUntil(kIntro, 5s);
  ASSERT_TRUE(got.ends_with(kIntro)) << got;
  // Telnet's own bytes inside the word are not part of it.
  door_.send(std::string("TBO\xff\xfb\x00XRUN", 10));
  const std::string ack = door_.readUntil("TBOXGO", 3s);
  EXPECT_TRUE(ack.ends_with("TBOXGO")) << ack;
  door_.hangUp();
  EXPECT_EQ(0, door_.waitForExit(5s));
}

}  // namespace
}  // namespace talvenik::tests
