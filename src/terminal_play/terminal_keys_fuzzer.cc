// Fuzz harness: a terminal caller's keys. The bytes come in pieces at
// times the input chooses; every command decoded is a letter of the play
// loop, and a byte held for the rest of a sequence waits no longer than the
// ESC wait.
#include <cstdint>
#include <string_view>

#include "platform/fuzz_check.h"
#include "puzzle/commands.h"
#include "terminal_play/terminal_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace talvenik;
  terminal_play::TerminalKeys keys;
  platform::Micros now = 0;
  // Each piece: a byte of its length (0 to 15) and of the gap before it in
  // tens of milliseconds (0 to 15), then its bytes.
  for (size_t at = 0; at < size;) {
    const size_t length = data[at] & 0x0F;
    now += (data[at] >> 4) * 10'000;
    ++at;
    const size_t taken = length < size - at ? length : size - at;
    keys.feed(std::string_view(reinterpret_cast<const char*>(data + at), taken), now);
    at += taken;
    while (const std::optional<terminal_play::TerminalKey> key = keys.next(now)) {
      if (key->kind == terminal_play::TerminalKey::Kind::kCommand) {
        TALVENIK_FUZZ_CHECK(puzzle::kPlayLetters.find(key->letter) != std::string_view::npos);
      }
    }
  }
  // A byte held for the rest of a sequence waits no longer than the ESC wait.
  if (const std::optional<platform::Micros> deadline = keys.escapeDeadline()) {
    TALVENIK_FUZZ_CHECK(*deadline <= now + terminal_play::TerminalKeys::kEscapeWait);
  }
  return 0;
}
