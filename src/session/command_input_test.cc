#include "session/command_input.h"

#include <gtest/gtest.h>

#include "platform/simulated_line.h"
#include "session/door_fixture.h"
#include "terminal_play/terminal_caller.h"

namespace talvenik::session {
namespace {

using platform::kSecond;
constexpr int16_t kOff = 0;

class CommandInputTest : public DoorFixture {
 public:
  void SetUp() override {
    DoorFixture::SetUp();
    peer_ = platform::SimulatedPeer::attach(platform_);
  }

  // A door in the middle of a game, remote unless told, with an hour left.
  Door& door(bool remote = true) {
    door_ = std::make_unique<Door>(platform_);
    door_->config.boardName = "Test Board";
    door_->drop.commSpec = remote ? "COM1:19200,N,8,1" : "LOCAL";
    if (remote) door_->serial.openPort("COM1:19200,N,8,1,RB1024,RTS");
    door_->sessionEnd = door_->secondsNow() + 3600;
    return *door_;
  }

  // How commandInput ended the session, or "returned CODE".
  std::string endOf(Door& d, const int16_t& clock, std::string_view keys, bool timeLeft = false) {
    try {
      return "returned " + std::to_string(commandInput(d, clock, keys, timeLeft));
    } catch (const SessionEnded& end) {
      return end.message;
    }
  }

  std::string rowText(int row, int column, int length) {
    std::string text;
    for (int i = 0; i < length; ++i) {
      text += static_cast<char>(
          platform_.simulatedConsole().video().character((row - 1) * 80 + column - 1 + i));
    }
    return text;
  }

  std::shared_ptr<platform::SimulatedPeer> peer_;
};

TEST_F(CommandInputTest, ClientLettersAreAcknowledgedAtOnce) {
  Door& d = door();
  struct Case {
    char letter;
    int code;
  };
  const Case cases[] = {{'E', 13},  {'H', -59}, {'S', 32},  {'C', 67},  {'T', 84},
                        {'D', -80}, {'L', -75}, {'R', -77}, {'U', -72}, {'Q', 81}};
  for (const Case& c : cases) {
    const platform::Micros sentAt = platform_.now() + kSecond / 2;
    peer_->deliverAt(sentAt, std::string(1, c.letter));
    EXPECT_EQ("returned " + std::to_string(c.code), endOf(d, kOff, "UDLRCEHSTQ"));
    ASSERT_EQ(1u, peer_->sent().size());
    EXPECT_EQ(sentAt, peer_->sent().back().at);  // not a second later
    EXPECT_EQ("\xFB", peer_->takeSentText());
  }
}

TEST_F(CommandInputTest, OnlyExactValidLettersCount) {
  Door& d = door();
  // Lower case, a capital outside the set, a byte of noise: all passed over
  // unanswered, at once, and the letter behind them is taken.
  peer_->deliverAt(kSecond / 2, "eAx\x01T");
  EXPECT_EQ("returned 84", endOf(d, kOff, "UDLRCEHSTQ"));
  EXPECT_EQ("\xFB", peer_->takeSentText());
  EXPECT_EQ(kSecond / 2, platform_.now());
  // A letter outside validKeys is no command even when it is one elsewhere.
  peer_->deliverAt(platform_.now() + kSecond, "Q");
  peer_->deliverAt(platform_.now() + 2 * kSecond, "E");
  EXPECT_EQ("returned 13", endOf(d, kOff, "E"));
}

TEST_F(CommandInputTest, SecondLetterSentBehindTheFirstIsDiscarded) {
  Door& d = door();
  peer_->deliverAt(kSecond, "EU");
  EXPECT_EQ("returned 13", endOf(d, kOff, "UDLRCEHSTQ"));
  peer_->deliverAt(platform_.now() + 3 * kSecond, "S");
  EXPECT_EQ("returned 32", endOf(d, kOff, "UDLRCEHSTQ"));
  EXPECT_EQ("\xFB\xFB", peer_->sentText());  // the U got none
}

TEST_F(CommandInputTest, SysopKeysArePassedToTheClient) {
  Door& d = door();
  struct Case {
    platform::Key key;
    std::string letter;
    std::string result;
  };
  const Case cases[] = {
      {{0, 80}, "D", "returned -80"}, {{'2', 0}, "D", "returned 50"}, {{13, 0}, "E", "returned 13"},
      {{0, 59}, "H", "returned -59"}, {{'q', 0}, "Q", "returned 81"}, {{'z', 0}, "", "returned 0"},
  };
  for (const Case& c : cases) {
    if (!c.letter.empty()) peer_->answer(c.letter, "\xFB", kSecond);
    platform_.simulatedConsole().pushKey(c.key);
    EXPECT_EQ(c.result, endOf(d, kOff, "UDLRCEHSTQ")) << c.letter;
    EXPECT_EQ(c.letter, peer_->takeSentText());
  }
  // No answer to a passed key: the session ends after 60 seconds.
  platform_.simulatedConsole().pushKey({'t', 0});
  const platform::Micros start = platform_.now();
  EXPECT_EQ("TimeOut! Returning to Test Board", endOf(d, kOff, "UDLRCEHSTQ"));
  EXPECT_GT(platform_.now() - start, 60 * kSecond);
}

TEST_F(CommandInputTest, LocalKeysGiveTheirCodes) {
  Door& d = door(false);
  const platform::Key keys[] = {{'z', 0}, {0, 77}, {'6', 0}, {' ', 0}};
  const int codes[] = {90, -77, 54, 32};
  for (int i = 0; i < 4; ++i) {
    platform_.simulatedConsole().pushKey(keys[i]);
    EXPECT_EQ("returned " + std::to_string(codes[i]), endOf(d, kOff, "UDLRCEHSTQ"));
  }
}

TEST_F(CommandInputTest, AnyKeyWaits) {
  Door& d = door();
  peer_->deliverAt(kSecond, "a");
  EXPECT_EQ("returned 0", endOf(d, kOff, ""));
  EXPECT_EQ("", peer_->takeSentText());  // a client's byte gets no answer
  platform_.simulatedConsole().pushKey({'x', 0});
  EXPECT_EQ("returned 0", endOf(d, kOff, ""));
  EXPECT_EQ("X", peer_->takeSentText());
}

TEST_F(CommandInputTest, KeyboardHoldsFifteenKeys) {
  Door& d = door(false);
  for (int i = 0; i < 20; ++i) platform_.simulatedConsole().pushKey({'8', 0});
  for (int i = 0; i < 15; ++i) ASSERT_EQ("returned 56", endOf(d, kOff, "UDLRCEHSTQ")) << i;
  EXPECT_EQ("Keyboard timeout. Returning to Test Board", endOf(d, kOff, "UDLRCEHSTQ"));
}

TEST_F(CommandInputTest, CautionAfter240SecondsAndTheEndAfter300) {
  Door& d = door();
  d.video.printAt("status line", 25, 1, 7);
  std::string at240, at241;
  platform_.at(240 * kSecond + kSecond / 2, [&] { at240 = rowText(25, 1, 80); });
  platform_.at(241 * kSecond + kSecond / 2, [&] { at241 = rowText(25, 1, 80); });
  EXPECT_EQ("Keyboard timeout. Returning to Test Board", endOf(d, kOff, "UDLRCEHSTQ"));
  EXPECT_EQ("status line", at240.substr(0, 11));
  EXPECT_EQ("CAUTION! Talvenik Box will be terminated if you don't continue within 60 seconds",
            at241);
  EXPECT_GE(platform_.now(), 301 * kSecond);
  EXPECT_LT(platform_.now(), 304 * kSecond);  // and the farewell's pause
  EXPECT_EQ("Keyboard timeout. Returning to Test Board", peer_->sentText().substr(9));
}

TEST_F(CommandInputTest, CommandAfterTheCautionGivesRowTwentyFiveBack) {
  Door& d = door();
  d.video.printAt("status line", 25, 1, 7);
  peer_->deliverAt(250 * kSecond, "x");  // no command: the count goes on
  peer_->deliverAt(290 * kSecond, "E");
  EXPECT_EQ("returned 13", endOf(d, kOff, "UDLRCEHSTQ"));
  EXPECT_EQ("status line", rowText(25, 1, 11));
  EXPECT_EQ(std::string(69, '\0'), rowText(25, 12, 69));  // the rest as it was too
  // An any-key wait that the caution covered gives it back too.
  peer_->deliverAt(platform_.now() + 260 * kSecond, "x");
  EXPECT_EQ("returned 0", endOf(d, kOff, ""));
  EXPECT_EQ("status line", rowText(25, 1, 11));
}

TEST_F(CommandInputTest, OnlineTimeRunsOut) {
  Door& d = door();
  d.sessionEnd = d.secondsNow() + 100;
  EXPECT_EQ("Your on-line time has expired.  Returning to Test Board",
            endOf(d, kOff, "UDLRCEHSTQ"));
  EXPECT_GE(platform_.now(), 101 * kSecond);
  EXPECT_LT(platform_.now(), 104 * kSecond);
  const std::string sent = peer_->sentText();
  EXPECT_EQ(">", sent.substr(0, 1));
  EXPECT_EQ("Your on-line time has expired.  Returning to Test Board", sent.substr(10));
}

// The on-line time runs on the session clock: across midnight it still ends
// on time, and a step of the wall clock neither ends it early nor stretches it.
TEST_F(CommandInputTest, OnlineTimeAcrossMidnight) {
  platform_.advance((int64_t{23 * 3600 + 59 * 60} - (13 * 3600 + 5 * 60 + 10)) * kSecond);
  Door& d = door();
  const platform::Micros started = platform_.now();
  d.sessionEnd = d.secondsNow() + 120;  // past 86400
  EXPECT_EQ("Your on-line time has expired.  Returning to Test Board",
            endOf(d, kOff, "UDLRCEHSTQ"));
  EXPECT_GE(platform_.now() - started, 121 * kSecond);
  EXPECT_LT(platform_.now() - started, 124 * kSecond);
}

TEST_F(CommandInputTest, ClockStepsMoveNoLimit) {
  for (platform::Micros step : {-3600 * kSecond, 3600 * kSecond}) {
    SCOPED_TRACE(step);
    peer_ = platform::SimulatedPeer::attach(platform_);
    Door& d = door();
    const platform::Micros started = platform_.now();
    d.sessionEnd = d.secondsNow() + 200;
    platform_.at(started + 5 * kSecond, [&] { platform_.stepWallClock(step); });
    EXPECT_EQ("Your on-line time has expired.  Returning to Test Board",
              endOf(d, kOff, "UDLRCEHSTQ"));
    EXPECT_GE(platform_.now() - started, 201 * kSecond);
    EXPECT_LT(platform_.now() - started, 204 * kSecond);
    // The keyboard time-out and its caution keep their 300 and 240 seconds.
    peer_ = platform::SimulatedPeer::attach(platform_);
    Door& e = door();
    const platform::Micros again = platform_.now();
    platform_.at(again + 5 * kSecond, [&] { platform_.stepWallClock(step); });
    EXPECT_EQ("Keyboard timeout. Returning to Test Board", endOf(e, kOff, "UDLRCEHSTQ"));
    EXPECT_GE(platform_.now() - again, 301 * kSecond);
    EXPECT_LT(platform_.now() - again, 304 * kSecond);
  }
}

TEST_F(CommandInputTest, TimeAlreadyOverEndsTheFirstPass) {
  Door& d = door();
  d.sessionEnd = d.secondsNow() - 1;
  EXPECT_EQ("Your on-line time has expired.  Returning to Test Board", endOf(d, kOff, "E"));
  EXPECT_LT(platform_.now(), 3 * kSecond);  // the farewell's pause, no wait before it
}

TEST_F(CommandInputTest, ClockInTheHoleAndTimeLeft) {
  Door& d = door();
  puzzle::setHole(d.board, 10);  // screen row 6, column 11
  d.board.gameStart = d.secondsNow() - 754;
  int16_t clock = -1;
  peer_->deliverAt(2 * kSecond + kSecond / 2, "E");
  EXPECT_EQ("returned 13", endOf(d, clock, "UDLRCEHSTQ"));
  EXPECT_EQ("00:12:36", rowText(6 + 3, 11 + 1, 8));

  d.sessionEnd = d.secondsNow() + 65;
  peer_->deliverAt(platform_.now() + kSecond, "x");
  EXPECT_EQ("returned 0", endOf(d, kOff, "", true));
  EXPECT_EQ("TIME LEFT: 00:01:04", rowText(18, 48, 19));  // a second later
}

// A caller playing in a terminal of their own: keys decoded into commands,
// none of the client's answers sent, the session's limits as for a client.
class TerminalCommandInputTest : public CommandInputTest {
 public:
  Door& terminalDoor() {
    Door& d = door();
    d.callerTerminal = true;
    return d;
  }
};

TEST_F(TerminalCommandInputTest, KeysBecomeCommandsAndNothingIsAnswered) {
  Door& d = terminalDoor();
  struct Case {
    std::string bytes;
    int code;
  };
  const Case cases[] = {
      {"\x1b[A", -72},        {"\x1bOB", -80}, {"\x1b[C", -77}, {"4", -75},
      {"\r\n", 13},           {" ", 32},       {"s", 32},       {"?", -59},
      {"\x1bOP", -59},        {"c", 67},       {"T", 84},       {"q", 81},
      {"xz\x01\x1b[5~Q", 81},  // other keys passed over
  };
  for (const Case& c : cases) {
    const platform::Micros sentAt = platform_.now() + kSecond / 2;
    peer_->deliverAt(sentAt, c.bytes);
    EXPECT_EQ("returned " + std::to_string(c.code), endOf(d, kOff, puzzle::kPlayLetters))
        << c.bytes;
    EXPECT_EQ(sentAt, platform_.now()) << c.bytes;
  }
  // A letter outside validKeys is none; a plain key answers a question.
  peer_->deliverAt(platform_.now() + kSecond, "Hn");
  EXPECT_EQ("returned 78", endOf(d, kOff, "N"));
  // The sysop's key is the caller's own, sent nowhere.
  platform_.simulatedConsole().pushKey({0, 72});
  EXPECT_EQ("returned -72", endOf(d, kOff, puzzle::kPlayLetters));
  EXPECT_EQ("", peer_->sentText());
}

TEST_F(TerminalCommandInputTest, AnyKeyWaitsAndALoneEscape) {
  Door& d = terminalDoor();
  // A lone ESC ends an any-key wait once its short wait is over.
  peer_->deliverAt(kSecond, "\x1b");
  EXPECT_EQ("returned 0", endOf(d, kOff, ""));
  EXPECT_EQ(kSecond + terminal_play::TerminalKeys::kEscapeWait, platform_.now());
  // In play it is no command: the wait goes on to the next key.
  peer_->deliverAt(platform_.now() + kSecond, "\x1b");
  peer_->deliverAt(platform_.now() + 2 * kSecond, "\r");
  EXPECT_EQ("returned 13", endOf(d, kOff, puzzle::kPlayLetters));
  // An ESC with its sequence behind it is the arrow, not the Escape key.
  peer_->deliverAt(platform_.now() + kSecond, "\x1b");
  peer_->deliverAt(platform_.now() + kSecond + terminal_play::TerminalKeys::kEscapeWait / 2, "[D");
  EXPECT_EQ("returned -75", endOf(d, kOff, puzzle::kPlayLetters));
  // A sysop's key ends an any-key wait with no "X" to the terminal.
  platform_.simulatedConsole().pushKey({'x', 0});
  EXPECT_EQ("returned 0", endOf(d, kOff, ""));
  EXPECT_EQ("", peer_->sentText());
}

TEST_F(TerminalCommandInputTest, TimeOutCarrierAndOnlineTimeAsForAClient) {
  Door& d = terminalDoor();
  peer_->deliverAt(250 * kSecond, "x");  // no command: the count goes on
  EXPECT_EQ("Keyboard timeout. Returning to Test Board", endOf(d, kOff, puzzle::kPlayLetters));
  EXPECT_GE(platform_.now(), 301 * kSecond);
  EXPECT_LT(platform_.now(), 304 * kSecond);

  peer_ = platform::SimulatedPeer::attach(platform_);
  Door& e = terminalDoor();
  e.sessionEnd = e.secondsNow() + 100;
  EXPECT_EQ("Your on-line time has expired.  Returning to Test Board",
            endOf(e, kOff, puzzle::kPlayLetters));
  EXPECT_EQ(std::string::npos, peer_->sentText().find('>'));  // no client's byte

  peer_ = platform::SimulatedPeer::attach(platform_);
  Door& f = terminalDoor();
  const platform::Micros lostAt = platform_.now() + 5 * kSecond;
  peer_->dropCarrierAt(lostAt);
  EXPECT_EQ("", endOf(f, kOff, puzzle::kPlayLetters));
  EXPECT_LT(platform_.now(), lostAt + kSecond);
  EXPECT_EQ("", peer_->sentText());
}

TEST_F(TerminalCommandInputTest, KeysTypedAheadArePlayedInOrderByTheWaitsThatFollow) {
  Door& d = terminalDoor();
  // Two moves in one write, then a slide's worth of time before the next wait.
  peer_->deliverAt(kSecond, "\x1b[C\r\x1b[B\r");
  EXPECT_EQ("returned -77", endOf(d, kOff, puzzle::kPlayLetters));
  platform_.advance(250'000);
  for (const int code : {13, -80, 13}) {
    EXPECT_EQ("returned " + std::to_string(code), endOf(d, kOff, puzzle::kPlayLetters));
  }
  // A key typed ahead ends an any-key wait too.
  peer_->deliverAt(platform_.now() + kSecond, "xq");
  EXPECT_EQ("returned 0", endOf(d, kOff, ""));
  EXPECT_EQ("returned 81", endOf(d, kOff, puzzle::kPlayLetters));
  // After a win they are dropped.
  peer_->deliverAt(platform_.now() + kSecond, "\r");
  EXPECT_EQ("returned 13", endOf(d, kOff, puzzle::kPlayLetters));
  peer_->deliver("qqq");
  d.terminal().keys.feed("q", platform_.now());
  discardTypedAhead(d);
  peer_->deliverAt(platform_.now() + kSecond, "c");
  EXPECT_EQ("returned 67", endOf(d, kOff, puzzle::kPlayLetters));
}

}  // namespace
}  // namespace talvenik::session
