/*
 * Builds the session clock on two platform readings, and words line-open errors as short phrases.
 * One wall-clock reading anchors the session, and each later value adds only the monotonic time
 * passed since, so the first caller decides the anchor.
 */
#include "platform/platform.h"

namespace talvenik::platform {

Micros Platform::sessionMicros() {
  const Micros monotonic = now();
  // The reading taken above serves as both anchor and current time, so the first call returns
  // exactly the time of day. Started at 23:59:50, it gives 86390 s, and 20 s later 86410 s.
  if (!sessionStarted_) {
    sessionStarted_ = true;
    sessionStartOfDay_ = microsOfDay(localTime());
    sessionStartNow_ = monotonic;
  }
  return sessionStartOfDay_ + (monotonic - sessionStartNow_);
}

uint32_t Platform::sessionTicks() { return ticksOfMicros(sessionMicros()); }

std::string lineOpenErrorText(LineOpenError error) {
  switch (error) {
    case LineOpenError::kNone:
      return "";
    case LineOpenError::kBadSpec:
      return "names no kind of line (a device path, stdio, fd:N or tcp:HOST:PORT)";
    case LineOpenError::kNoDevice:
      return "no such device";
    case LineOpenError::kNoSuchHost:
      return "host not found";
    case LineOpenError::kNoLookup:
      return "the host's name could not be looked up";
    case LineOpenError::kNotALine:
      return "not a terminal or a connection";
    case LineOpenError::kInUse:
      return "in use by another program";
    case LineOpenError::kPermissionDenied:
      return "permission denied";
    case LineOpenError::kRefused:
      return "connection refused";
    case LineOpenError::kNoAnswer:
      return "no answer";
  }
  return "does not open";
}

}  // namespace talvenik::platform
