// The keys of a caller's own terminal during terminal play, decoded into the
// door's command letters, so that the command wait takes them as it takes
// the client's. Which bytes give which command is the terminal column of
// puzzle/commands.h's table; this reads the bytes into keys:
//
//   Enter (CR, LF, CR LF, CR NUL)  one key: CR's command
//   ESC [ params final, ESC O x, ESC [ [ x   one key each, looked up in the
//                                  table's plain form (modifiers dropped)
//   any other byte                 one key: the table's command for it, if any
//   Ctrl-L (FF)                    the request to draw the screen again
//
// A lone ESC is told from the start of a sequence by a short wait: an ESC
// that no byte follows within kEscapeWait is the Escape key. Any other key or
// sequence is a key without a command (it ends an any-key wait). The line
// below strips telnet's commands; what reaches this is what the caller typed.
//
// Keys wait here, in the order typed, until the door takes them: at most
// kMostKeys. A key decoded while that many wait is dropped, so a flood is
// cut short and what is kept is never reordered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace talvenik::terminal_play {

struct TerminalKey {
  enum class Kind {
    kCommand,  // letter holds the command letter
    kEscape,   // the Escape key on its own
    kRedraw,   // Ctrl-L: draw the whole screen again (no command, ends no wait)
    kOther,    // any other key; letter holds a printable key's character, else 0
  };
  Kind kind = Kind::kOther;
  char letter = 0;
  bool operator==(const TerminalKey&) const = default;
};

class TerminalKeys {
 public:
  // How long an ESC waits for the rest of a sequence.
  static constexpr platform::Micros kEscapeWait = 150'000;
  // How many decoded keys may wait to be taken: sixteen moves typed ahead.
  static constexpr size_t kMostKeys = 32;

  // Bytes from the caller, received at now (platform::Platform::now()).
  void feed(std::string_view bytes, platform::Micros now);

  // The next key decoded by now, oldest first; nothing while none is
  // complete (an ESC within its wait, a sequence not yet ended).
  std::optional<TerminalKey> next(platform::Micros now);

  // When an ESC now waiting becomes the Escape key on its own: the deadline
  // a waiting loop should wake at. Nothing when no ESC waits.
  std::optional<platform::Micros> escapeDeadline() const;

 private:
  void decode(uint8_t byte);
  void finishSequence();
  // A lone ESC whose wait has run out by now becomes the Escape key.
  void expireEscape(platform::Micros now);
  void push(TerminalKey::Kind kind, char letter = 0) {
    if (keys_.size() < kMostKeys) keys_.push_back({kind, letter});
  }

  std::deque<TerminalKey> keys_;
  std::string sequence_;  // an escape sequence under way, from its ESC
  platform::Micros escapeAt_ = 0;
  bool afterCr_ = false;  // an LF or NUL right after CR belongs to it
};

}  // namespace talvenik::terminal_play
