#include "client/client_platform.h"

#include <algorithm>

namespace talvenik::client {

namespace {

// The longest a sleep goes without looking at the keyboard.
constexpr platform::Micros kSleepSlice = 50'000;

}  // namespace

void ClientPlatform::takeKeys() {
  while (std::optional<platform::Key> key = base().console().readKey()) {
    if (key->character == kLeaveKey) leaving_ = true;
    queued_.push_back(*key);
  }
}

void ClientPlatform::wait(platform::Micros deadline) {
  takeKeys();
  if (!queued_.empty()) return;  // an unread key ends it, as the console's own would
  // No key is left unread with the console, so only a new one wakes this.
  base().wait(deadline);
  takeKeys();
}

void ClientPlatform::waitForLine(platform::Micros deadline) {
  takeKeys();
  if (leaving_) return;
  base().wait(deadline);  // keys wake it, so that Ctrl-] is seen at once
  takeKeys();
}

void ClientPlatform::sleepFor(platform::Micros duration) {
  for (platform::Micros left = duration;;) {
    takeKeys();
    if (leaving_ || left <= 0) return;
    const platform::Micros slice = std::min(left, kSleepSlice);
    base().sleepFor(slice);
    left -= slice;
  }
}

std::optional<platform::Key> ClientPlatform::QueuedConsole::readKey() {
  owner_.takeKeys();
  if (owner_.queued_.empty()) return std::nullopt;
  const platform::Key key = owner_.queued_.front();
  owner_.queued_.pop_front();
  return key;
}

}  // namespace talvenik::client
