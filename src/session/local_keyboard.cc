/*
 * Both public calls drain the console before looking at the queue.
 */
#include "session/local_keyboard.h"

namespace talvenik::session {

void LocalKeyboard::collect() {
  platform::Console& console = platform_.console();
  while (std::optional<platform::Key> key = console.readKey()) {
    // Reading goes on when full, so a sixteenth key is lost, not left in the console for later.
    if (keys_.size() < kCapacity) keys_.push_back(*key);
  }
}

std::optional<platform::Key> LocalKeyboard::readKey() {
  collect();
  if (keys_.empty()) return std::nullopt;
  const platform::Key key = keys_.front();
  keys_.pop_front();
  return key;
}

bool LocalKeyboard::hasKey() {
  collect();
  return !keys_.empty();
}

}  // namespace talvenik::session
