#include "terminal_play/terminal_keys.h"

#include "puzzle/commands.h"

namespace talvenik::terminal_play {

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kCtrlL = 0x0C;

}  // namespace

void TerminalKeys::feed(std::string_view bytes, platform::Micros now) {
  for (const char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    // An ESC whose wait ran out before this byte came was the key alone.
    expireEscape(now);
    if (sequence_.empty() && byte == kEsc) escapeAt_ = now;
    decode(byte);
  }
}

void TerminalKeys::decode(uint8_t byte) {
  if (!sequence_.empty()) {
    sequence_ += static_cast<char>(byte);
    const size_t n = sequence_.size();
    if (n == 2) {
      if (byte == '[' || byte == 'O') return;
      // ESC and a key that starts no sequence: the Escape key, then that key.
      sequence_.clear();
      push(TerminalKey::Kind::kEscape);
      decode(byte);
      return;
    }
    if (sequence_[1] == 'O') {  // SS3: one final byte
      finishSequence();
      return;
    }
    if (n == 3 && byte == '[') return;  // ESC [ [ x: one more byte
    if ((n == 4 && sequence_[2] == '[') ||
        (n >= 3 && sequence_[2] != '[' && byte >= 0x40 && byte <= 0x7E)) {
      finishSequence();
      return;
    }
    if (n > 16) {  // a runaway: not a key of ours
      sequence_.clear();
      push(TerminalKey::Kind::kOther);
    }
    return;
  }
  const bool afterCr = afterCr_;
  afterCr_ = false;
  switch (byte) {
    case kEsc:
      sequence_.assign(1, static_cast<char>(kEsc));
      return;
    case '\r':
      afterCr_ = true;
      break;
    case kCtrlL:
      push(TerminalKey::Kind::kRedraw);
      return;
    case '\n':
    case 0x00:
      if (afterCr) return;  // the second half of CR LF or CR NUL
      if (byte == 0x00) return;
      break;
    default:
      break;
  }
  const char typed = static_cast<char>(byte);
  const char letter = puzzle::letterForTerminalBytes(std::string_view(&typed, 1));
  if (letter != 0) {
    push(TerminalKey::Kind::kCommand, letter);
  } else {
    // A printable key keeps its character, for a question's answer.
    push(TerminalKey::Kind::kOther, byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : 0);
  }
}

void TerminalKeys::finishSequence() {
  const std::string s = sequence_;
  sequence_.clear();
  char letter = 0;
  if (s[1] == 'O' || s[2] == '[') {
    letter = puzzle::letterForTerminalBytes(s);
  } else {
    // ESC [ parameters final: the first parameter says which key, the others
    // (modifiers) do not matter; a first parameter of 1 is the same as none.
    const std::string_view params = std::string_view(s).substr(2, s.size() - 3);
    std::string_view first = params.substr(0, params.find(';'));
    if (first == "1") first = {};
    letter = puzzle::letterForTerminalBytes("\x1b[" + std::string(first) + s.back());
  }
  if (letter != 0) {
    push(TerminalKey::Kind::kCommand, letter);
  } else {
    push(TerminalKey::Kind::kOther);
  }
}

std::optional<TerminalKey> TerminalKeys::next(platform::Micros now) {
  if (keys_.empty()) expireEscape(now);
  if (keys_.empty()) return std::nullopt;
  const TerminalKey key = keys_.front();
  keys_.pop_front();
  return key;
}

std::optional<platform::Micros> TerminalKeys::escapeDeadline() const {
  if (sequence_.size() != 1) return std::nullopt;
  return escapeAt_ + kEscapeWait;
}

void TerminalKeys::expireEscape(platform::Micros now) {
  const std::optional<platform::Micros> deadline = escapeDeadline();
  if (!deadline || now < *deadline) return;
  sequence_.clear();
  push(TerminalKey::Kind::kEscape);
}

}  // namespace talvenik::terminal_play
