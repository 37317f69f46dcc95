/*
 * Translates between local keys, client letters and terminal bytes by scanning kCommands row by
 * row. A caller's key without a letter of its own becomes a code first and a letter second, so the
 * digit 8 keeps code 56 and still reaches U. Nothing here changes after start-up, so calls may
 * come in any order.
 */
#include "puzzle/commands.h"

namespace talvenik::puzzle {

namespace {

// A key's own code: minus the scan code of an extended key, else the
// character code of its upper-case form.
CommandCode ownCode(platform::Key key) {
  // The sign keeps the two kinds apart: the Up arrow, scan code 72, gives -72, while 'h' gives 72.
  if (key.character == 0) return static_cast<CommandCode>(-key.scanCode);
  const uint8_t c = key.character;
  return static_cast<CommandCode>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

template <typename T>
bool holds(const KeyList<T>& list, const T& item) {
  for (const T& x : list) {
    if (x == item) return true;
  }
  return false;
}

constexpr std::array<char, 2 * kCommandCount - 1> kSpacedLetters = [] {
  std::array<char, 2 * kCommandCount - 1> text{};
  for (size_t i = 0; i < text.size(); ++i) text[i] = i % 2 == 0 ? kPlayLetters[i / 2] : ' ';
  return text;
}();

}  // namespace

const Command* commandFor(CommandCode code) {
  // Rows without a digit hold kCommandNone there, so code 0 would otherwise match the Enter row.
  if (code == kCommandNone) return nullptr;
  for (const Command& c : kCommands) {
    if (c.code == code || c.digit == code) return &c;
  }
  return nullptr;
}

const Command* commandForLetter(char letter) {
  for (const Command& c : kCommands) {
    if (c.letter == letter) return &c;
  }
  return nullptr;
}

std::optional<CommandCode> codeForClientLetter(char letter) {
  if (const Command* c = commandForLetter(letter)) return c->code;
  return std::nullopt;
}

std::optional<char> clientLetterFor(CommandCode code) {
  if (const Command* c = commandFor(code)) return c->letter;
  return std::nullopt;
}

CommandCode codeForKey(platform::Key key) {
  const CommandCode own = ownCode(key);
  for (const Command& c : kCommands) {
    if (holds(c.keys, own)) return c.code;
  }
  return own;
}

std::optional<char> letterForCallerKey(platform::Key key) {
  const CommandCode own = ownCode(key);
  for (const Command& c : kCommands) {
    // Needed before the fallback: 'e' gives 69, which is no row's code or digit.
    if (holds(c.callerKeys, own)) return c.letter;
  }
  return clientLetterFor(codeForKey(key));
}

char letterForTerminalBytes(std::string_view bytes) {
  for (const Command& c : kCommands) {
    // The whole string must equal one entry: "\r" gives E, but "\r\n" gives 0.
    if (holds(c.terminalBytes, bytes)) return c.letter;
  }
  return 0;
}

std::string_view terminalBytesForScanCode(uint8_t scanCode) {
  if (scanCode == 0) return {};
  for (const Command& c : kCommands) {
    if (!holds(c.keys, static_cast<CommandCode>(-scanCode))) continue;
    for (const std::string_view bytes : c.terminalBytes) {
      // Passes over single bytes: scan code 59 finds the help row and yields "\x1bOP".
      if (bytes.size() > 1 && bytes[0] == '\x1b') return bytes;
    }
  }
  return {};
}

std::string_view spacedPlayLetters() { return {kSpacedLetters.data(), kSpacedLetters.size()}; }

}  // namespace talvenik::puzzle
