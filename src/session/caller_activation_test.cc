#include "session/caller_activation.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "display/ansi_terminal.h"
#include "platform/simulated_line.h"
#include "puzzle/activation_box.h"
#include "terminal_play/caller_terminal_model.h"
#include "session/caller_waits.h"
#include "session/door_fixture.h"
#include "session/door_run.h"
#include "session/session_dialogue.h"
#include "terminal_play/terminal_caller.h"
#include "terminal_play/terminal_output.h"

namespace talvenik::session {
namespace {

using platform::Key;
using platform::SimulatedPeer;

using platform::kSecond;

// The box as the door has always sent it, after the form feed.
const std::string kBoxBytes =
    "\x0C\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"
    "      \xD6" +
    std::string(66, '\xC4') + "\xB7\r\n" +
    "      \xBA You have 60 seconds to activate your REMOTE TALVENIK BOX PROGRAM.\xBA\r\n" +
    "      \xBA If this is your first time to play Talvenik Box then you need to \xBA\r\n" +
    "      \xBA download VUVUZ.ZIP.  Press the [ESC]ape key to return to the bbs.\xBA\r\n" +
    "      \xD3" + std::string(66, '\xC4') + "\xBD\r\n" + puzzle::terminalPlayOfferBytes();

// What a CP437 terminal that prints the control range (the client's) is
// sent up to the countdown: the query, its answers leaving it on row 1, an
// ANSI clear and the box.
const std::string kIntro = std::string(terminal_play::kCharsetProbe) + terminal_play::kSizeProbe + "\x1b[1H" + terminal_play::kCp437Probe +
                           terminal_play::kControlGlyphProbe + "\x1b[1H\x1b[K" + "\x1b[0m\x1b[H\x1b[2J" +
                           kBoxBytes;

// Both ends are included: 60 to 57 gives four numbers, each with its cursor movement, and one
// below 10 gets a leading zero.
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
    attachPeer();
  }

  // The caller's end: the client's terminal, which answers the query at once.
  void attachPeer() {
    peer_ = SimulatedPeer::attach(platform_);
    callersTerminal_ = std::make_unique<display::AnsiTerminal>(callersVideo_);
    peer_->onTransmit([this](uint8_t byte) {
      const std::string answer = callersTerminal_->feed(std::string(1, static_cast<char>(byte)));
      if (!answer.empty()) peer_->deliverAt(platform_.now(), answer);
    });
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
  uint8_t callersScreen_[platform::kVideoBytes] = {};
  platform::VideoMemory callersVideo_{callersScreen_};
  std::unique_ptr<display::AnsiTerminal> callersTerminal_;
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
  EXPECT_EQ(kBoxBytes.substr(19, 74), rowsAtFiftySix.substr(0, 74));
  EXPECT_EQ("      \xBA You have 56 seconds to activate your REMOTE TALVENIK BOX PROGRAM.\xBA",
            rowsAtFiftySix.substr(80, 74));
  EXPECT_EQ(15, cornerAttribute);
}

TEST_F(CallerActivationTest, ActivationWordInPiecesStillCounts) {
  // The pieces fall into different seconds, so they are read on separate passes, at 1 s and 2 s,
  // and have to be joined.
  peer_->deliverAt(200'000, "TBO");
  peer_->deliverAt(kSecond + 200'000, "XRUN");
  activate();
  EXPECT_NE(std::string::npos, peer_->sentText().find("TBOXGO"));
}

TEST_F(CallerActivationTest, WordAndEscapeTogetherStartTheSession) {
  // Both come in one read; taking ESC first would send the caller back to the board.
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
  // The simulated clock starts at 13:05:10, so this moves it to 23:59:30 and midnight falls half
  // way through the countdown.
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
    attachPeer();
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
    attachPeer();
    const platform::Micros at = platform_.now() + 3 * kSecond + 10;
    if (local) {
      platform_.at(at, [&] { platform_.simulatedConsole().pushKey(Key{27, 0}); });
    } else {
      peer_->deliverAt(at, "\x1b");
    }
    SessionEnded end = activate();
    EXPECT_EQ("Returning to Test Board", end.message);
    EXPECT_TRUE(peer_->sentText().ends_with("\x1b[23H\x1b[0CReturning to Test Board"));
    // At once, not at the next second or after the return's wait (a lone
    // ESC on the line waits a tenth of a second: a cursor report may follow).
    EXPECT_LT(peer_->sent().back().at, at + (local ? 10'000 : 110'000));
  }
}

TEST_F(CallerActivationTest, CarrierLossEndsAtOnceWithoutAMessage) {
  // 50 goes out at 10 s. The loss 0.3 s later has to wake the wait, since noticing it on the next
  // whole second would fail the time check below.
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
  // An Enter may be CR, LF or both. An LF directly after the board's CR belongs to that CR, even
  // with the box drawn in between; a CR after that LF is the caller's own.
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
      // Ends the door before a game can start; the result is already in found.
      throw SessionEnded{};
    });
    EXPECT_EQ(c.found, found);
    // The offer is under the box on both screens.
    EXPECT_EQ(
        puzzle::terminalPlayOfferLine(),
        screenRow(puzzle::kTerminalPlayOfferRow).substr(0, puzzle::terminalPlayOfferLine().size()));
  }
}

// In every kind of terminal the box stands on a cleared screen in its place,
// rows 10 to 14, in what the terminal prints, with the countdown inside it,
// whatever was on the screen before and however large it is.
TEST_F(CallerActivationTest, EveryTerminalShowsTheBoxInItsPlaceOnAClearedScreen) {
  using Wrap = terminal_play::CallerTerminalModel::Wrap;
  struct Case {
    const char* what;
    terminal_play::CallerTerminalModel::Options terminal;
    terminal_play::Charset charset;  // what it should be found to be
  };
  const Case cases[] = {
      {"UTF-8 at 132 x 43",
       {Wrap::kPending, true, true, false, true, false, 43, 132},
       terminal_play::Charset::kUtf8},
      {"Latin-1", {Wrap::kPending, false, true, false, false, true}, terminal_play::Charset::kAscii},
      {"CP437 without control glyphs",
       {Wrap::kOff, false, true, false, false},
       terminal_play::Charset::kCp437NoControlGlyphs},
      {"CP437 with control glyphs", {Wrap::kAtOnce, false, true}, terminal_play::Charset::kCp437},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    terminal_play::CallerTerminalModel terminal(c.terminal);
    terminal.feed("\x1b[1;44mWhat the board left on the screen\r\n\r\nand more of it\r\n");
    peer_ = SimulatedPeer::attach(platform_);
    peer_->onTransmit([&](uint8_t byte) {
      terminal.feed(std::string(1, static_cast<char>(byte)));
      if (std::string answer = terminal.takeAnswers(); !answer.empty()) {
        peer_->deliverAt(platform_.now() + 30'000, answer);
      }
    });
    peer_->deliverAt(platform_.now() + 3 * kSecond + 500'000, "\x1b");
    terminal_play::Charset found = terminal_play::Charset::kCp437;
    runDoor([&](Door& door) {
      door.drop.commSpec = "COM1:19200,N,8,1";
      openCallerPort(door);
      waitForActivation(door);
      found = door.terminal().info.charset;
      throw SessionEnded{};
    });
    EXPECT_EQ(c.charset, found);
    const uint8_t* cells = terminal.cells();
    auto row = [&](int r) {
      std::string text;
      for (int column = 0; column < 80; ++column)
        text += static_cast<char>(cells[(r * 80 + column) * 2]);
      return text;
    };
    for (int r = 0; r < 25; ++r) {
      std::string want(80, ' ');
      if (r >= 9 && r < 14) {
        const std::string& line = puzzle::activationBoxLine(r - 9);
        for (size_t i = 0; i < line.size(); ++i) {
          want[i] = static_cast<char>(
              terminal_play::cellAsSent(static_cast<uint8_t>(line[i]), 0x07, c.charset).character);
        }
      }
      // The countdown inside the box, at whatever second the ESC came.
      if (r == 10) {
        const std::string shown = row(r).substr(17, 2);
        EXPECT_TRUE(shown == "56" || shown == "57") << shown;
        want.replace(17, 2, shown);
      }
      if (r == 15)
        want = puzzle::terminalPlayOfferLine() +
               std::string(80 - puzzle::terminalPlayOfferLine().size(), ' ');
      EXPECT_EQ(want, row(r)) << "row " << r + 1;
    }
    EXPECT_EQ(0, terminal.scrolls());
  }
}

// A terminal that answers the query after its wait: the report's ESC is no
// ESC of the caller's, and the client's word still starts the session.
TEST_F(CallerActivationTest, AReportThatComesLateIsNotTheCallersEscape) {
  peer_ = SimulatedPeer::attach(platform_);  // a terminal that does not answer in time
  peer_->deliverAt(2 * kSecond + 100'000, "\x1b[1;3R\x1b[25;80R");
  // A report cut in two by the line, its halves 20 ms apart.
  peer_->deliverAt(3 * kSecond + 100'000, "\x1b[25");
  peer_->deliverAt(3 * kSecond + 120'000, ";80R");
  peer_->deliverAt(4 * kSecond + 100'000, "TBOXRUN");
  activate();
  EXPECT_NE(std::string::npos, peer_->sentText().find("TBOXGO"));
}

// A lone ESC is the caller's, answered within a fraction of a second.
TEST_F(CallerActivationTest, ALoneEscapeStillGivesUpAtOnce) {
  const platform::Micros at = platform_.now() + 5 * kSecond + 100'000;
  peer_->deliverAt(at, "\x1b");
  activate();
  EXPECT_LT(peer_->sent().back().at, at + 110'000);
  EXPECT_NE(std::string::npos, peer_->sentText().find("Returning to Test Board"));
}

// The base alone changes nothing, and COM1 from the commSpec is opened; with the IRQ as well, 2E8
// selects COM4. The base stays set for the second run, and an ESC ends each run early.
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
  for (const char* commSpec : {"COM1:0,N,8,1", "COM1:fast,N,8,1", "COM1:230400,N,8,1"}) {
    SCOPED_TRACE(commSpec);
    attachPeer();  // a caller's terminal just started, as on every call
    peer_->setWire(false);
    peer_->deliverAt(platform_.now() + kSecond, "\x1b");
    EXPECT_EQ("Returning to Test Board", activate(commSpec).message);
    EXPECT_TRUE(peer_->sentText().starts_with(kIntro));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "ERROR.LOG"));
    EXPECT_TRUE(peer_->appliedSettings().empty());
  }
}

class WaitForReplyTest : public CallerActivationTest {
 protected:
  // The flag is set only when waitForReply comes back by itself. A time-out or carrier loss leaves
  // through SessionEnded and skips the assignment, so the test has to pass it in as false.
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
  // The text is split over two deliveries 500 microseconds apart, and the wait must end at the
  // second one, not at the next whole second. The bytes around it are taken from the line too.
  peer_->deliverAt(3 * kSecond, "xxve");
  peer_->deliverAt(3 * kSecond + 500, "ryy");
  bool returned = false;
  waitFor("ver", &returned);
  EXPECT_TRUE(returned);
  EXPECT_EQ(3 * kSecond + 500, platform_.now());
  EXPECT_EQ(0u, peer_->pendingInput());
}

TEST_F(WaitForReplyTest, SixtySecondsWithoutItTimeOutEvenAcrossMidnight) {
  // Moves the clock to 23:59:40, so midnight comes 20 seconds into the wait.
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
    attachPeer();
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
  // Waking about once a second for five seconds stays below 10; a wait that woke for the unread
  // key would return at once each time and go far past it.
  EXPECT_LT(platform_.waits() - waitsBefore, 10);
  EXPECT_TRUE(platform_.simulatedConsole().hasKey());
}

// A reply that came in during the carrier check is seen at once, not a
// second later.
TEST_F(WaitForReplyTest, ReplyTakenInByTheCarrierCheckIsSeenAtOnce) {
  // Armed at 3.2 s, the reply comes in during the carrier check of the pass at 4 s. A wait that
  // slept before looking at it would return at 5 s.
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
         terminal_play::TerminalOutput output(door.serial, door.platform, terminal_play::Charset::kCp437);
         door.terminal().mirror.attach(&output);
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
