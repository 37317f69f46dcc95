// The client as the board's terminal on the simulated platform, on virtual
// time.
#include "client/board_terminal.h"
#include "client/client_platform.h"

#include <gtest/gtest.h>

#include "client/door_game_fixture.h"
#include "platform/simulated_line.h"
#include "puzzle/activation_box.h"
#include "serial/port_driver.h"

namespace talvenik::client {
namespace {

class BoardTerminalTest : public DoorGameTest {
 protected:
  // Runs the terminal until the board hangs up at the end; returns how many
  // cursor reports the board got.
  size_t answersUntil(platform::Micros hangUp) {
    peer_->dropCarrierAt(hangUp);
    BoardTerminal terminal(link_, protocol_);
    EXPECT_EQ(TerminalExit::kLineLost, terminal.run());
    const std::string sent = peer_->sentText();
    return static_cast<size_t>(std::count(sent.begin(), sent.end(), 'R'));
  }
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

// The terminal against a door's scripted activation box.
using BoardTerminalDoorTest = DoorGameTest;

// The door's box on the line, as the door sends it, with or without the
// offer of terminal play below it.
void sendBox(DoorScript& d, bool offer = false) {
  d.send("\x0c\r\n\r\n");
  for (int n = 0; n < puzzle::kActivationBoxLines; ++n) {
    d.send(puzzle::activationBoxLine(n) + "\r\n");
  }
  if (offer) d.send(puzzle::terminalPlayOfferBytes());
  d.send("\x1b[11H\x1b[17C60");
}

TEST_F(BoardTerminalDoorTest, TheTerminalAnswersTheDoorsBoxAndStopsAtItsAcknowledgement) {
  const TerminalExit exit = runTerminal([&](DoorScript& d) {
    d.send("Welcome\r\n");
    d.press({0, 72});  // Up: the board gets its ANSI sequence
    d.waitFor("\x1b[A");
    sendBox(d);
    d.waitFor("TBOXRUN");
    d.press({0, 72});  // held back now: an ESC would end the door's wait
    d.pause(200'000);
    d.send("\x1b[11H\x1b[17C59TBOXGO0.1\xE1");
    d.pause(200'000);
  });
  EXPECT_EQ(TerminalExit::kDoorAnswered, exit);
  // All the client sent: the Up pressed after the word was held back.
  EXPECT_EQ("\x1b[ATBOXRUN", peer_->sentText());
  EXPECT_EQ(" You have 60", text(4, 8, 12));  // after the form feed
  EXPECT_EQ("59", text(11, 18, 2));           // the countdown, drawn where it goes
  std::string rest;
  for (char byte = 0;
       rest.size() < 4 && link_.nextByte(platform_.now() + 1'000'000, &byte) == ReadResult::kOk;) {
    rest += byte;
  }
  EXPECT_EQ("0.1\xE1", rest);  // what follows the acknowledgement is left for the game
}

// The line offering terminal play under the box is the door's talk too:
// the word goes out and the acknowledgement behind the line is seen.
TEST_F(BoardTerminalDoorTest, TheBoxWithTheOfferBelowItIsAnsweredAsWell) {
  const TerminalExit exit = runTerminal([&](DoorScript& d) {
    sendBox(d, true);
    d.waitFor("TBOXRUN");
    d.pause(200'000);
    d.send("\x1b[11H\x1b[17C59TBOXGO0.1\xE1");
    d.pause(200'000);
  });
  EXPECT_EQ(TerminalExit::kDoorAnswered, exit);
  EXPECT_EQ("No Talvenik client?", text(9, 12, 19));
}

// On a line slow enough that the door counted on before the word reached
// it, the keys have gone back, but the acknowledgement still starts the game.
TEST_F(BoardTerminalDoorTest, ALateAcknowledgementStillStartsTheGame) {
  const TerminalExit exit = runTerminal([&](DoorScript& d) {
    sendBox(d);
    d.waitFor("TBOXRUN");
    d.send("\x1b[11H\x1b[17C59\x1b[11H\x1b[17C58");
    d.pause(200'000);
    d.send("\x1b[11H\x1b[17C57TBOXGO0.1\xE1");
    d.pause(200'000);
  });
  EXPECT_EQ(TerminalExit::kDoorAnswered, exit);
}

TEST_F(BoardTerminalDoorTest, F10SendsTheWordByHandAndCtrlBracketLeaves) {
  const TerminalExit exit = runTerminal([&](DoorScript& d) {
    d.press({0, kActivateScanCode});
    d.waitFor("TBOXRUN");
    d.press(kLeave);
    d.pause(300'000);
  });
  EXPECT_EQ(TerminalExit::kLeft, exit);
}

// What the board sends once the client has sent its word, and whether the
// caller's keys go to the board again.
struct AfterWord {
  const char* what;
  const char* board;
  bool keysBack;
};

class AfterWordTest : public DoorGameTest, public testing::WithParamInterface<AfterWord> {};

const AfterWord kAfterWords[] = {
    {"the door gave up", "\x1b[23H\x1b[0CReturning to Test BBS", true},
    {"the board talks", "\r\nUnknown command TBOXRUN\r\nMain menu: ", true},
    // The 60 after the box was under way as the word went; a door answers by
    // its next count.
    {"the door counts down", "\x1b[11H\x1b[17C59", false},
    {"the door counts on unanswered", "\x1b[11H\x1b[17C59\x1b[11H\x1b[17C58", true},
};

TEST_P(AfterWordTest, KeysGoToTheBoardOnceNoGameStartedAndEscapeAlways) {
  const AfterWord& c = GetParam();
  std::string heard;
  const TerminalExit exit = runTerminal([&](DoorScript& d) {
    sendBox(d);
    d.waitFor("TBOXRUN");
    d.send(c.board);
    d.pause(300'000);
    d.press({'a', 0});
    d.press({27, 0});
    d.waitFor("\x1b");
    d.then([&] { heard = d.heard; });
    d.press(kLeave);
    d.pause(300'000);
  });
  EXPECT_EQ(TerminalExit::kLeft, exit);
  EXPECT_EQ(c.keysBack ? "TBOXRUNa\x1b" : "TBOXRUN\x1b", heard);
}

INSTANTIATE_TEST_SUITE_P(Board, AfterWordTest, testing::ValuesIn(kAfterWords),
                         [](const testing::TestParamInfo<AfterWord>& param) {
                           return testCaseName(param.param.what);
                         });

}  // namespace
}  // namespace talvenik::client
