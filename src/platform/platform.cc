/*
 * Anchors the session clock at its first reading; later calls add only the now() time elapsed
 * since to the stored time of day.
 */
#include "platform/platform.h"

namespace talvenik::platform {

Micros Platform::sessionMicros() {
  const Micros monotonic = now();
  if (!sessionStarted_) {
    sessionStarted_ = true;
    sessionStartOfDay_ = microsOfDay(localTime());
    sessionStartNow_ = monotonic;
  }
  return sessionStartOfDay_ + (monotonic - sessionStartNow_);
}

uint32_t Platform::sessionTicks() { return ticksOfMicros(sessionMicros()); }

}  // namespace talvenik::platform
