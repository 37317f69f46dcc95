#include "session/caller_activation.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/simulated_line.h"
#include "puzzle/activation_box.h"
#include "session/caller_waits.h"
#include "session/door_fixture.h"
#include "session/door_run.h"
#include "session/session_dialogue.h"
#include "session/terminal_output.h"

namespace talvenik::session {
namespace {

using platform::Key;
using platform::SimulatedPeer;

constexpr platform::Micros kSecond = 1'000'000;

const std::string kIntro =
    "\x0C\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"
    "      \xD6" +
    std::string(66, '\xC4') + "\xB7\r\n" +
    "      \xBA You have 60 seconds to activate your REMOTE TALVENIK BOX PROGRAM.\xBA\r\n" +
    "      \xBA If this is your first time to play Talvenik Box then you need to \xBA\r\n" +
    "      \xBA download VUVUZ.ZIP.  Press the [ESC]ape key to return to the bbs.\xBA\r\n" +
    "      \xD3" + std::string(66, '\xC4') + "\xBD\r\n" + puzzle::terminalPlayOfferBytes();

std::string countdown(int from, int to) {
  std::string text;
  for (int n = from; n >= to; --n) {
    text += "\x1b[11H\x1b[17C" + std::string(n < 10 ? "0" : "") + std::to_string(n);
  }
  return text;
}

class CallerActivationTest : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    peer_ = SimulatedPeer::attach(platform_);
  }

  SessionEnded activate(const std::string& commSpec = "COM1:19200,N,8,1") {
    return runDoor([&](Door& door) {
      door.drop.commSpec = commSpec;
      door.drop.nodeTag = "001";
      door.config.boardName = "Test Board";
      runSession(door);
    });
  }

  std::string screenRow(int row) {
    const platform::VideoMemory& video = platform_.simulatedConsole().video();
    std::string text;
    for (int column = 1; column <= 80; ++column) {
      text += static_cast<char>(video.character((row - 1) * 80 + column - 1));
    }
    return text;
  }

  std::shared_ptr<SimulatedPeer> peer_;
};

TEST_F(CallerActivationTest, ActivationWordBringsTheAcknowledgement) {
  peer_->deliverAt(2 * kSecond + 500'000, "TBOXRUN");
  SessionEnded end = activate();
  const std::string sent = peer_->sentText();
  EXPECT_EQ(kIntro + countdown(60, 58) + "TBOXGO", sent.substr(0, sent.find("TBOXGO") + 6));
  EXPECT_EQ("Returning to Test Board", end.message);
}

TEST_F(CallerActivationTest, BothScreensShowTheBoxAndTheCountdown) {
  peer_->deliverAt(5 * kSecond + 1, "TBOXRUN");
  std::string rowsAtFiftySix;
  int cornerAttribute = 0;
  platform_.at(4 * kSecond + 500'000, [&] {
    rowsAtFiftySix = screenRow(11) + screenRow(12);
    cornerAttribute = platform_.simulatedConsole().video().attribute((11 - 1) * 80 + (7 - 1));
  });
  activate();
  EXPECT_EQ(kIntro.substr(19, 74), rowsAtFiftySix.substr(0, 74));
  EXPECT_EQ("      \xBA You have 56 seconds to activate your REMOTE TALVENIK BOX PROGRAM.\xBA",
            rowsAtFiftySix.substr(80, 74));
  EXPECT_EQ(15, cornerAttribute);
}

TEST_F(CallerActivationTest, ActivationWordInPiecesStillCounts) {
  peer_->deliverAt(200'000, "TBO");
  peer_->deliverAt(kSecond + 200'000, "XRUN");
  activate();
  EXPECT_NE(std::string::npos, peer_->sentText().find("TBOXGO"));
}

TEST_F(CallerActivationTest, WordAndEscapeTogetherStartTheSession) {
  peer_->deliverAt(200'000, "\x1bTBOXRUN");
  activate();
  EXPECT_NE(std::string::npos, peer_->sentText().find("TBOXGO"));
}

TEST_F(CallerActivationTest, WaitEndsAfterSixtySecondsWithoutTheWord) {
  // Letter case matters: this is not the activation word.
  peer_->deliverAt(kSecond + 1, "tboxrun");
  SessionEnded end = activate();
  EXPECT_EQ(kIntro + countdown(60, 0) + "\x1b[23H\x1b[0CReturning to Test Board",
            peer_->sentText());
  EXPECT_EQ("Returning to Test Board", end.message);
  EXPECT_FALSE(peer_->lineOpen());
}

TEST_F(CallerActivationTest, CountdownAcrossMidnightStillEndsAfterSixtySeconds) {
  platform_.advance((int64_t{23 * 3600 + 59 * 60 + 30} - (13 * 3600 + 5 * 60 + 10)) * kSecond);
  const platform::Micros started = platform_.now();
  activate();
  EXPECT_EQ(kIntro + countdown(60, 0) + "\x1b[23H\x1b[0CReturning to Test Board",
            peer_->sentText());
  EXPECT_LT(platform_.now() - started, 62 * kSecond);
}

// The countdown runs on the session clock: a step of the wall clock during
// it neither ends it early nor stretches it.
TEST_F(CallerActivationTest, ClockStepsDoNotMoveTheCountdown) {
  for (platform::Micros step : {-10 * kSecond, 120 * kSecond}) {
    SCOPED_TRACE(step);
    peer_ = SimulatedPeer::attach(platform_);
    const platform::Micros started = platform_.now();
    platform_.at(started + 5 * kSecond + 300'000, [&] { platform_.stepWallClock(step); });
    activate();
    EXPECT_EQ(kIntro + countdown(60, 0) + "\x1b[23H\x1b[0CReturning to Test Board",
              peer_->sentText());
    EXPECT_GE(platform_.now() - started, 59 * kSecond);
    EXPECT_LT(platform_.now() - started, 63 * kSecond);
  }
}

TEST_F(CallerActivationTest, EscapeFromEitherSideReturnsToTheBoard) {
  for (bool local : {false, true}) {
    SCOPED_TRACE(local ? "local key" : "caller's key");
    peer_ = SimulatedPeer::attach(platform_);
    const platform::Micros at = platform_.now() + 3 * kSecond + 10;
    if (local) {
      platform_.at(at, [&] { platform_.simulatedConsole().pushKey(Key{27, 0}); });
    } else {
      peer_->deliverAt(at, "\x1b");
    }
    SessionEnded end = activate();
    EXPECT_EQ("Returning to Test Board", end.message);
    EXPECT_TRUE(peer_->sentText().ends_with("\x1b[23H\x1b[0CReturning to Test Board"));
    // At once, not at the next second or after the return's wait.
    EXPECT_LT(peer_->sent().back().at, at + 10'000);
  }
}

TEST_F(CallerActivationTest, CarrierLossEndsAtOnceWithoutAMessage) {
  peer_->dropCarrierAt(10 * kSecond + 300'000);
  SessionEnded end = activate();
  EXPECT_EQ("", end.message);
  EXPECT_EQ(kIntro + countdown(60, 50), peer_->sentText());
  EXPECT_LT(platform_.now(), 11 * kSecond);
}

TEST_F(CallerActivationTest, OnlyAnEnterAfterTheBoxChoosesTerminalPlay) {
  struct Case {
    const char* name;
    std::string before;  // reached the door before the box
    std::string during;  // sent two seconds into the countdown
    Activation found;
  };
  const Case cases[] = {
      {"CR", "", "\r", Activation::kTerminalGame},
      {"LF", "", "x\n", Activation::kTerminalGame},
      {"the board's Enter", "\r\n", "", Activation::kGaveUp},
      {"the board's CR, its LF after the box", "\r", "\n", Activation::kGaveUp},
      {"the board's CR, then the caller's", "\r", "\n\r", Activation::kTerminalGame},
      {"the activation word", "", "TBOXRUN\r", Activation::kClientGame},
      {"ESC", "", "\x1b", Activation::kGaveUp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::Micros start = platform_.now();
    peer_->takeSentText();
    peer_->deliver(c.before);
    if (!c.during.empty()) peer_->deliverAt(start + 2 * kSecond, c.during);
    std::optional<Activation> found;
    runDoor([&](Door& door) {
      door.drop.commSpec = "COM1:19200,N,8,1";
      openCallerPort(door);
      found = waitForActivation(door);
      throw SessionEnded{};
    });
    EXPECT_EQ(c.found, found);
    // The offer is under the box on both screens.
    EXPECT_EQ(
        puzzle::terminalPlayOfferLine(),
        screenRow(puzzle::kTerminalPlayOfferRow).substr(0, puzzle::terminalPlayOfferLine().size()));
  }
}

TEST_F(CallerActivationTest, NonStandardPortNeedsBothSettings) {
  platform_.setEnvironment("TALVENIK_COM1", "/dev/caller-one");
  platform_.setEnvironment("TALVENIK_COM4", "/dev/caller-four");
  platform_.setEnvironment("WCBASEID", " 2E8 ");
  peer_->deliverAt(kSecond, "\x1b");
  activate();
  platform_.setEnvironment("WCIRQID", "5");
  peer_->deliverAt(platform_.now() + kSecond, "\x1b");
  activate();
  EXPECT_EQ((std::vector<std::string>{"/dev/caller-one", "/dev/caller-four"}),
            peer_->openedLineNames());
}

// A port that does not open ends the run at once: the line and why in one
// ERROR.LOG line, nothing on the line, no message.
TEST_F(CallerActivationTest, APortThatDoesNotOpenIsLoggedWithWhy) {
  struct Case {
    const char* commSpec;
    platform::LineOpenError refusal;
    const char* logged;
    const char* base = nullptr;  // WCBASEID, with WCIRQID 5
  };
  const Case cases[] = {
      {"COM1:19200,N,8,1", platform::LineOpenError::kPermissionDenied,
       "[/dev/ttyS0: permission denied]"},
      {"COM1:19200,N,8,1", platform::LineOpenError::kNoDevice, "[/dev/ttyS0: no such device]"},
      {"COM9:19200,N,8,1", platform::LineOpenError::kNone, "[COM9: no such port (COM1: to COM4:)]"},
      // A serial line's speed must be one it runs.
      {"COM1:0,N,8,1", platform::LineOpenError::kNone, "[/dev/ttyS0: speed 0 is not 2 to 115200]"},
      {"COM1:19200,N,8,1", platform::LineOpenError::kNone,
       "[base 2A8: no line is named for it (TALVENIK_PORT_2A8 is not set)]", "2A8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commSpec);
    removeTemporariesAndLog();
    peer_->refuseOpen(c.refusal);
    if (c.base) {
      platform_.setEnvironment("WCBASEID", c.base);
      platform_.setEnvironment("WCIRQID", "5");
    }
    EXPECT_EQ("", activate(c.commSpec).message);
    platform_.unsetEnvironment("WCBASEID");
    EXPECT_TRUE(readFile("ERROR.LOG").ends_with("[001]: " + std::string(c.logged) + "\r\n"))
        << readFile("ERROR.LOG");
    EXPECT_EQ("", peer_->sentText());
    EXPECT_FALSE(peer_->lineOpen());
  }
}

// On a line without a wire the speed is only terminal play's pace: 0 or one
// no UART runs is as fast as the line takes, and the device keeps its own.
TEST_F(CallerActivationTest, NoSpeedOnALineWithoutAWireIsAsFastAsItTakes) {
  peer_->setWire(false);
  for (const char* commSpec : {"COM1:0,N,8,1", "COM1:fast,N,8,1", "COM1:230400,N,8,1"}) {
    SCOPED_TRACE(commSpec);
    peer_->takeSentText();
    peer_->deliverAt(platform_.now() + kSecond, "\x1b");
    EXPECT_EQ("Returning to Test Board", activate(commSpec).message);
    EXPECT_TRUE(peer_->sentText().starts_with(kIntro));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "ERROR.LOG"));
  }
  EXPECT_TRUE(peer_->appliedSettings().empty());
}

class WaitForReplyTest : public CallerActivationTest {
 protected:
  SessionEnded waitFor(const std::string& expected, bool* returned) {
    return runDoor([&](Door& door) {
      door.drop.commSpec = "COM1:19200,N,8,1";
      door.config.boardName = "Test Board";
      door.serial.openPort("COM1:19200,N,8,1,RB1024,RTS");
      waitForReply(door, expected);
      *returned = true;
      throw SessionEnded{"returned"};
    });
  }
};

TEST_F(WaitForReplyTest, ExpectedTextAmongOtherBytesIsFound) {
  peer_->deliverAt(3 * kSecond, "xxve");
  peer_->deliverAt(3 * kSecond + 500, "ryy");
  bool returned = false;
  waitFor("ver", &returned);
  EXPECT_TRUE(returned);
  EXPECT_EQ(3 * kSecond + 500, platform_.now());
  EXPECT_EQ(0u, peer_->pendingInput());
}

TEST_F(WaitForReplyTest, SixtySecondsWithoutItTimeOutEvenAcrossMidnight) {
  platform_.advance((int64_t{23 * 3600 + 59 * 60 + 40} - (13 * 3600 + 5 * 60 + 10)) * kSecond);
  const platform::Micros started = platform_.now();
  peer_->deliverAt(started + 30 * kSecond, "vex");
  bool returned = false;
  SessionEnded end = waitFor("ver", &returned);
  EXPECT_FALSE(returned);
  EXPECT_EQ("TimeOut! Returning to Test Board", end.message);
  EXPECT_TRUE(peer_->sentText().ends_with("\x1b[23H\x1b[0CTimeOut! Returning to Test Board"));
  EXPECT_GE(platform_.now() - started, 60 * kSecond);
  EXPECT_LT(platform_.now() - started, 63 * kSecond);
}

TEST_F(WaitForReplyTest, ClockStepsNeitherEndNorStretchTheWait) {
  for (platform::Micros step : {-10 * kSecond, 120 * kSecond}) {
    SCOPED_TRACE(step);
    peer_ = SimulatedPeer::attach(platform_);
    const platform::Micros started = platform_.now();
    platform_.at(started + 5 * kSecond, [&] { platform_.stepWallClock(step); });
    bool returned = false;
    SessionEnded end = waitFor("ver", &returned);
    EXPECT_EQ("TimeOut! Returning to Test Board", end.message);
    EXPECT_GE(platform_.now() - started, 60 * kSecond);
    EXPECT_LT(platform_.now() - started, 63 * kSecond);
  }
}

// waitForReply reads no keys: a key pressed meanwhile stays with the
// console and does not wake the wait again and again.
TEST_F(WaitForReplyTest, LocalKeyDoesNotMakeTheWaitSpin) {
  platform_.simulatedConsole().pushText("k");
  peer_->deliverAt(5 * kSecond, "ver");
  bool returned = false;
  const int waitsBefore = platform_.waits();
  waitFor("ver", &returned);
  EXPECT_TRUE(returned);
  EXPECT_EQ(5 * kSecond, platform_.now());
  EXPECT_LT(platform_.waits() - waitsBefore, 10);
  EXPECT_TRUE(platform_.simulatedConsole().hasKey());
}

// A reply that came in during the carrier check is seen at once, not a
// second later.
TEST_F(WaitForReplyTest, ReplyTakenInByTheCarrierCheckIsSeenAtOnce) {
  platform_.at(3 * kSecond + 200'000, [&] { peer_->deliverAtCarrierCheck("ver"); });
  bool returned = false;
  waitFor("ver", &returned);
  EXPECT_TRUE(returned);
  EXPECT_EQ(4 * kSecond, platform_.now());
}

// A caller whose on-line time runs out while the door waits for an answer
// (the client never gives one) or for the last frame to drain (the caller
// reads nothing) is sent away within a few seconds of it, not a minute on.
TEST_F(WaitForReplyTest, EveryWaitEndsAtTheOnlineTime) {
  const std::string expired = "Your on-line time has expired.  Returning to Test Board";
  struct Case {
    const char* what;
    std::function<void(Door&)> wait;
    std::string message;
  };
  const Case cases[] = {
      {"the activation",
       [](Door& door) {
         door.serial.closePort();  // the session opens the caller's line itself
         runSession(door);
       },
       expired},
      {"ver", [](Door& door) { waitForReply(door, "ver"); }, expired},
      {"OK or NO", [](Door& door) { chooseSavedPuzzle(door, true); }, expired},
      {"the picture's Puz", [](Door& door) { choosePicture(door, true, ""); }, expired},
      {"the last frame",
       [this](Door& door) {
         TerminalOutput output(door.serial, door.platform, Charset::kCp437);
         door.mirror.attach(&output);
         output.begin();
         peer_->setClearToSend(false);  // the caller's terminal takes nothing more
         output.present(std::vector<uint8_t>(platform::kVideoBytes, 'x').data());
         returnToBoard(door, "Returning to Test Board");
       },
       "Returning to Test Board"},
  };
  writeInstallation();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    peer_ = SimulatedPeer::attach(platform_);
    const platform::Micros started = platform_.now();
    SessionEnded end = runDoor([&](Door& door) {
      door.drop.commSpec = "COM1:19200,N,8,1";
      door.config.boardName = "Test Board";
      door.serial.openPort("COM1:19200,N,8,1,RB1024,RTS");
      door.sessionEnd = door.secondsNow() + 20;
      c.wait(door);
    });
    EXPECT_EQ(c.message, end.message);
    EXPECT_LT(platform_.now() - started, 25 * kSecond);
  }
}

TEST_F(WaitForReplyTest, CarrierLossEndsWithoutAMessage) {
  peer_->dropCarrierAt(5 * kSecond);
  bool returned = false;
  SessionEnded end = waitFor("ver", &returned);
  EXPECT_EQ("", end.message);
  EXPECT_EQ("", peer_->sentText());
  EXPECT_EQ("", readFile("ERROR.LOG"));
}

// A line the door gives up on while the far end is there (a telnet
// negotiation flood) ends as a failure, logged, not as a hang-up.
TEST_F(WaitForReplyTest, ALineGivenUpEndsWithAMessageAndALogLine) {
  platform_.at(5 * kSecond, [&] { peer_->giveUpLine("a negotiation flood"); });
  bool returned = false;
  SessionEnded end = waitFor("ver", &returned);
  EXPECT_EQ("Returning to Test Board", end.message);
  EXPECT_TRUE(readFile("ERROR.LOG").ends_with("[Caller's line given up: a negotiation flood]\r\n"))
      << readFile("ERROR.LOG");
}

}  // namespace
}  // namespace talvenik::session
