#include "session/online_time.h"

namespace talvenik::session {

bool onlineTimeExpired(Door& door) { return door.secondsNow() > door.sessionEnd; }

platform::Micros onlineTimeEnd(Door& door) {
  // The first moment at which the session clock is past sessionEnd.
  return door.platform.now() + (platform::Micros{door.sessionEnd} + 1) * 1'000'000 -
         door.platform.sessionMicros();
}

}  // namespace talvenik::session
