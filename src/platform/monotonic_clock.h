// The host's clock that never jumps, read for the platform's own deadlines.
#pragma once

#include <time.h>

#include "platform/clock.h"

namespace talvenik::platform {

// Microseconds on CLOCK_MONOTONIC.
inline Micros monotonicMicros() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return Micros{ts.tv_sec} * 1000000 + ts.tv_nsec / 1000;
}

}  // namespace talvenik::platform
