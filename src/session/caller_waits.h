// The waits for the caller's remote client outside play: a text the client
// answers with, and the whole second a wait that shows a clock wakes at.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "session/door.h"

namespace talvenik::session {

// Returns once the client has sent expected (bytes around it in the same
// batch are consumed with it). Carrier loss returns to the board without a
// message; puzzle::kReplySeconds (60) without the text return with
// replyTimeOutMessage; the end of the caller's on-line time, within the
// second, with onlineTimeOverMessage.
void waitForReply(Door& door, std::string_view expected);

// puzzle::kTimeOutText ("TimeOut! Returning to ") + the board's name: the
// end of every wait for the client's reply.
std::string replyTimeOutMessage(const Door& door);

// "Your on-line time has expired.  Returning to " + the board's name.
std::string onlineTimeOverMessage(const Door& door);

// Once the caller's on-line time is over (the session clock has passed
// door.sessionEnd), returns to the board with onlineTimeOverMessage; for
// the waits for the caller outside play, each pass.
void endIfOnlineTimeOver(Door& door);

// The next whole second of the session clock, as a deadline of the
// platform.
platform::Micros nextWholeSecond(platform::Platform& platform);

// Received text searched as it grows: only its tail can still begin a
// match, so no more than that is kept and scanned again.
// REQUIRES: no pattern looked for is longer than longestPattern.
class GrowingText {
 public:
  explicit GrowingText(size_t longestPattern);

  void append(const std::string& bytes);

  // Whether pattern is in what was appended since the last trim, or
  // begins in the kept tail before it.
  bool contains(std::string_view pattern) const;

  // Drops what can no longer be part of a match.
  void trim();

 private:
  size_t keep_;
  std::string text_;
  size_t searchFrom_ = 0;
};

}  // namespace talvenik::session
