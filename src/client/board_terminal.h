// The client as a plain terminal for the board: the board's bytes drawn on
// the caller's screen, the caller's keys sent to the board, until the door
// answers the activation word. The word goes out by itself once the door's
// activation box comes down the line, or by hand with F10; meanwhile the
// caller's keys are held back, since they would reach the door. They go to
// the board again as soon as the line shows that no game started: the door's
// last line, anything else that is not the door's countdown, box or
// acknowledgement, or the countdown going on for kUnansweredCountdowns
// seconds (the door does not know this word; an acknowledgement that comes
// after all, on a very slow line, still starts the game). ESC always goes
// through: it is how the caller gives up.
#pragma once

#include <string>

#include "client/board_keys.h"
#include "client/client_platform.h"
#include "client/door_link.h"
#include "display/ansi_terminal.h"
#include "puzzle/protocol_constants.h"

namespace talvenik::client {

enum class TerminalExit {
  kLeft,          // the caller pressed Ctrl-]
  kLineLost,      // the board hung up, or a hang-up or termination signal came
  kDoorAnswered,  // the door sent its acknowledgement: the game's dialogue begins
};

inline constexpr uint8_t kActivateScanCode = 68;  // F10

class BoardTerminal {
 public:
  // The longest the client waits for the door's answer after sending the
  // word before it gives the caller's keys back to the board.
  static constexpr platform::Micros kAnswerMicros = 75'000'000;
  // A door answers the word within a second of its countdown (one count may
  // have been under way as the word went); this many counts after it without
  // the acknowledgement mean it did not take the word.
  static constexpr int kUnansweredCountdowns = 3;
  // The board's cursor-position queries are answered at this rate at most,
  // with a burst of kAnswerBurst answered at once: a board asks a few times
  // a second while it detects the terminal, and one that asks without end
  // gets no flood of answers back.
  static constexpr int kAnswersPerSecond = 5;
  static constexpr int kAnswerBurst = 10;

  BoardTerminal(DoorLink& link, const puzzle::ProtocolConstants& protocol);

  // Runs until one of the exits. After kDoorAnswered the bytes that came
  // behind the acknowledgement are still unread in the serial driver.
  TerminalExit run();

  display::AnsiTerminal& terminal() { return terminal_; }

 private:
  void sendActivation();
  // Draws what came from the board; true once the acknowledgement came.
  bool takeBoardBytes();
  void show();
  // Whether byte goes on what the door sends while it waits for the word.
  bool doorTalk(char byte);
  // Sends the terminal's answers the budget allows; the rest are dropped.
  void sendAnswers(const std::string& reply);

  DoorLink& link_;
  const puzzle::ProtocolConstants& protocol_;
  display::AnsiTerminal terminal_;
  std::string tail_;  // the last bytes received, for spotting the box and the word
  std::string talk_;  // the start of a piece of the door's talk
  bool awaitingAnswer_ = false;
  // Counts of the door's countdown since the word; past the bound the keys
  // go to the board again, though a late acknowledgement is still taken.
  int countdownsSinceWord_ = 0;
  bool keysHeld() const { return awaitingAnswer_ && countdownsSinceWord_ < kUnansweredCountdowns; }
  platform::Micros answerDeadline_ = 0;
  // Answers the board may still get at once, and when the budget last grew.
  int answerBudget_ = kAnswerBurst;
  platform::Micros budgetSince_ = 0;
};

}  // namespace talvenik::client
