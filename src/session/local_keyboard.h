// The sysop's keyboard as the door reads it: a queue of at most 15 keys, as
// the PC's keyboard buffer held. Keys pressed while the door is busy (a
// slide, a screen effect) wait here; past 15 they are dropped, so that a key
// held down does not queue dozens of commands.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>

#include "platform/platform.h"

namespace talvenik::session {

class LocalKeyboard {
 public:
  static constexpr size_t kCapacity = 15;

  explicit LocalKeyboard(platform::Platform& platform) : platform_(platform) {}

  // Takes every key the console holds into the queue, dropping those that
  // find it full, then gives the oldest key; nothing when none is there.
  std::optional<platform::Key> readKey();

  // Whether a key is queued (taking what the console holds first).
  bool hasKey();

 private:
  void collect();

  platform::Platform& platform_;
  std::deque<platform::Key> keys_;
};

}  // namespace talvenik::session
