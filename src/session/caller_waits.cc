/*
 * Holds the door in a wait until the client's reply arrives or the session has to end. Each pass
 * of waitForReply takes what was received through GrowingText in the order append, contains, trim,
 * because append moves the search start. It then checks carrier, reply time and on-line time, and
 * sleeps until input or the next whole second.
 */
#include "session/caller_waits.h"

#include <algorithm>

#include "puzzle/dialogue.h"
#include "session/online_time.h"
#include "session/return_to_board.h"
#include "toolbox/clock_text.h"
#include "toolbox/text.h"

namespace talvenik::session {

GrowingText::GrowingText(size_t longestPattern)
    : keep_(longestPattern > 0 ? longestPattern - 1 : 0) {}

void GrowingText::append(const std::string& bytes) {
  searchFrom_ = text_.size();
  text_ += bytes;
}

bool GrowingText::contains(std::string_view pattern) const {
  const size_t overlap = pattern.empty() ? 0 : pattern.size() - 1;
  // Backs up one byte less than the pattern, to catch a match split across batches: searchFrom_ 4
  // and a 3-byte pattern start at 2.
  const size_t from = searchFrom_ > overlap ? searchFrom_ - overlap : 0;
  return toolbox::findText(static_cast<int>(from) + 1, text_, pattern) != 0;
}

void GrowingText::trim() {
  if (text_.size() > keep_) text_.erase(0, text_.size() - keep_);
  searchFrom_ = text_.size();
}

platform::Micros nextWholeSecond(platform::Platform& platform) {
  // On an exact second this adds a full 1000000, so the deadline is later than now.
  return platform.now() + (1000000 - platform.sessionMicros() % 1000000);
}

std::string onlineTimeOverMessage(const Door& door) {
  return "Your on-line time has expired.  Returning to " + door.config.boardName;
}

void endIfOnlineTimeOver(Door& door) {
  if (onlineTimeExpired(door)) returnToBoard(door, onlineTimeOverMessage(door));
}

std::string replyTimeOutMessage(const Door& door) {
  return std::string(puzzle::kTimeOutText) + door.config.boardName;
}

void waitForReply(Door& door, std::string_view expected) {
  serial::SerialDriver& serial = door.serial;
  const int32_t start = door.secondsNow();
  GrowingText reply(std::max<size_t>(expected.size(), 1));
  for (;;) {
    if (const int waiting = serial.bytesWaiting(); waiting != 0) {
      reply.append(serial.readReceived(waiting));
      // Tested before the carrier, so a reply received just before a hang-up still counts.
      if (reply.contains(expected)) return;
      reply.trim();
    }
    if (!serial.carrierPresent()) returnToBoard(door, "");
    if (toolbox::elapsedSince(start, door.secondsNow()) > puzzle::kReplySeconds) {
      returnToBoard(door, replyTimeOutMessage(door));
    }
    endIfOnlineTimeOver(door);
    // No key is read here: keys wait with the console.
    serial.waitForInput(nextWholeSecond(door.platform));
  }
}

}  // namespace talvenik::session
