#include "client/board_terminal.h"

#include <algorithm>

#include "puzzle/activation_box.h"

namespace talvenik::client {

namespace {

constexpr uint8_t kEscape = 27;

// The door's countdown over the box: ESC [11H ESC [17C and two digits.
constexpr std::string_view kCountdown = "\x1b[11H\x1b[17C##";

bool beginsCountdown(std::string_view text) {
  if (text.size() > kCountdown.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool matches =
        kCountdown[i] == '#' ? text[i] >= '0' && text[i] <= '9' : text[i] == kCountdown[i];
    if (!matches) return false;
  }
  return true;
}

// A line control the door sends around its box, a piece of its talk by itself.
bool isLineControl(std::string_view text) {
  return text.size() == 1 && (text[0] == '\r' || text[0] == '\n' || text[0] == '\f');
}

}  // namespace

BoardTerminal::BoardTerminal(DoorLink& link, const puzzle::ProtocolConstants& protocol)
    : link_(link), protocol_(protocol), terminal_(link.platform().console().video()) {}

TerminalExit BoardTerminal::run() {
  platform::Platform& platform = link_.platform();
  serial::SerialDriver& serial = link_.serial();
  show();
  for (;;) {
    if (takeBoardBytes()) return TerminalExit::kDoorAnswered;
    if (!serial.carrierPresent()) return TerminalExit::kLineLost;
    while (std::optional<platform::Key> key = platform.console().readKey()) {
      if (key->character == kLeaveKey) return TerminalExit::kLeft;
      if (key->character == 0 && key->scanCode == kActivateScanCode) {
        sendActivation();
      } else if (!keysHeld() || key->character == kEscape) {
        serial.sendText(boardBytesOfKey(key->character, key->scanCode));
      }
    }
    if (awaitingAnswer_ && platform.now() >= answerDeadline_) awaitingAnswer_ = false;
    show();
    platform.wait(platform.now() + (awaitingAnswer_ ? answerDeadline_ - platform.now()
                                                    : platform::Micros{1'000'000}));
  }
}

void BoardTerminal::sendActivation() {
  link_.serial().sendText(protocol_.activationWord);
  awaitingAnswer_ = true;
  countdownsSinceWord_ = 0;
  answerDeadline_ = link_.platform().now() + kAnswerMicros;
}

bool BoardTerminal::takeBoardBytes() {
  serial::SerialDriver& serial = link_.serial();
  const std::string& box = puzzle::activationBoxSignature();
  const std::string& answer = protocol_.ackWord;
  std::string drawn;
  auto draw = [&] {
    if (drawn.empty()) return;
    const std::string reply = terminal_.feed(drawn);
    drawn.clear();
    // Terminal answers (a cursor report) would reach the door as noise
    // while it waits for the word; the board alone asks for them.
    if (!awaitingAnswer_ && !reply.empty()) sendAnswers(reply);
  };
  // One byte at a time, so that nothing behind the answer is taken.
  while (serial.bytesWaiting() > 0) {
    const std::string one = serial.readReceived(1);
    if (one.empty()) break;
    drawn += one;
    tail_ += one;
    const size_t keep = std::max(box.size(), answer.size());
    if (tail_.size() > 2 * keep) tail_.erase(0, tail_.size() - keep);
    if (awaitingAnswer_ && tail_.ends_with(answer)) {
      // The word is the door's, not the board's: it is not shown.
      drawn.resize(drawn.size() >= answer.size() ? drawn.size() - answer.size() : 0);
      draw();
      awaitingAnswer_ = false;
      tail_.clear();
      return true;
    }
    // Anything but the door's talk: no game started, the board talks again.
    if (!doorTalk(one[0])) awaitingAnswer_ = false;
    if (!awaitingAnswer_ && tail_.ends_with(box)) {
      draw();
      sendActivation();
    }
  }
  draw();
  return false;
}

bool BoardTerminal::doorTalk(char byte) {
  const std::string& answer = protocol_.ackWord;
  auto begins = [&](std::string_view text) {
    if (isLineControl(text) || beginsCountdown(text) || std::string_view(answer).starts_with(text))
      return true;
    for (int n = 0; n < puzzle::kActivationBoxLines; ++n) {
      if (std::string_view(puzzle::activationBoxLine(n)).starts_with(text)) return true;
    }
    // The offer of terminal play below the box.
    return std::string_view(puzzle::terminalPlayOfferLine()).starts_with(text);
  };
  talk_ += byte;
  if (!begins(talk_)) talk_ = std::string(1, byte);  // perhaps the start of the next piece
  if (!begins(talk_)) {
    talk_.clear();
    return false;
  }
  // A whole piece ends here; the next byte starts another.
  const bool count = talk_.size() == kCountdown.size() && beginsCountdown(talk_);
  const bool whole = isLineControl(talk_) || count;
  if (count && awaitingAnswer_) ++countdownsSinceWord_;
  if (whole || talk_ == answer || talk_.size() == puzzle::activationBoxLine(0).size() ||
      talk_ == puzzle::terminalPlayOfferLine())
    talk_.clear();
  return true;
}

void BoardTerminal::sendAnswers(const std::string& reply) {
  constexpr platform::Micros kEvery = 1'000'000 / kAnswersPerSecond;
  const platform::Micros now = link_.platform().now();
  if (answerBudget_ >= kAnswerBurst) {
    budgetSince_ = now;
  } else if (now - budgetSince_ >= kEvery) {
    const platform::Micros grown = (now - budgetSince_) / kEvery;
    answerBudget_ =
        static_cast<int>(std::min<platform::Micros>(kAnswerBurst, answerBudget_ + grown));
    budgetSince_ = answerBudget_ >= kAnswerBurst ? now : budgetSince_ + grown * kEvery;
  }
  // Each answer is one cursor report, ending in R.
  std::string allowed;
  for (size_t start = 0; start < reply.size();) {
    const size_t end = std::min(reply.find('R', start), reply.size() - 1) + 1;
    if (answerBudget_ > 0) {
      --answerBudget_;
      allowed.append(reply, start, end - start);
    }
    start = end;
  }
  if (!allowed.empty()) link_.serial().sendText(allowed);
}

void BoardTerminal::show() {
  platform::Console& console = link_.platform().console();
  console.present();
  console.setCursor(true, terminal_.cursorRow(), terminal_.cursorColumn());
}

}  // namespace talvenik::client
