#include "session/caller_waits.h"

#include <algorithm>

#include "session/command_input.h"
#include "session/return_to_board.h"
#include "toolbox/clock_text.h"
#include "toolbox/text.h"

namespace talvenik::session {

namespace {

constexpr int kReplySeconds = 60;

}  // namespace

GrowingText::GrowingText(size_t longestPattern)
    : keep_(longestPattern > 0 ? longestPattern - 1 : 0) {}

void GrowingText::append(const std::string& bytes) {
  searchFrom_ = text_.size();
  text_ += bytes;
}

bool GrowingText::contains(const std::string& pattern) const {
  const size_t overlap = pattern.empty() ? 0 : pattern.size() - 1;
  const size_t from = searchFrom_ > overlap ? searchFrom_ - overlap : 0;
  return toolbox::findText(static_cast<int>(from) + 1, text_, pattern) != 0;
}

void GrowingText::trim() {
  if (text_.size() > keep_) text_.erase(0, text_.size() - keep_);
  searchFrom_ = text_.size();
}

platform::Micros nextWholeSecond(platform::Platform& platform) {
  return platform.now() + (1000000 - platform.sessionMicros() % 1000000);
}

std::string onlineTimeOverMessage(const Door& door) {
  return "Your on-line time has expired.  Returning to " + door.config.boardName;
}

void endIfOnlineTimeOver(Door& door) {
  if (onlineTimeExpired(door)) returnToBoard(door, onlineTimeOverMessage(door));
}

platform::Micros onlineTimeEnd(Door& door) {
  // The first moment at which the session clock is past sessionEnd.
  return door.platform.now() + (platform::Micros{door.sessionEnd} + 1) * 1'000'000 -
         door.platform.sessionMicros();
}

void waitForReply(Door& door, const std::string& expected) {
  serial::SerialDriver& serial = door.serial;
  const int32_t start = door.secondsNow();
  GrowingText reply(std::max<size_t>(expected.size(), 1));
  for (;;) {
    if (const int waiting = serial.bytesWaiting(); waiting != 0) {
      reply.append(serial.readReceived(waiting));
      if (reply.contains(expected)) return;
      reply.trim();
    }
    if (!serial.carrierPresent()) returnToBoard(door, "");
    if (toolbox::elapsedSince(start, door.secondsNow()) > kReplySeconds) {
      returnToBoard(door, "TimeOut! Returning to " + door.config.boardName);
    }
    endIfOnlineTimeOver(door);
    // No key is read here: keys wait with the console.
    serial.waitForInput(nextWholeSecond(door.platform));
  }
}

}  // namespace talvenik::session
