// The caller's on-line time as the door's waits test it: over once the
// session clock has passed door.sessionEnd.
#pragma once

#include "platform/platform.h"
#include "session/door.h"

namespace talvenik::session {

// Whether the caller's on-line time is over: the session clock has passed
// sessionEnd.
bool onlineTimeExpired(Door& door);

// The moment (platform.now()'s clock) at which the caller's on-line time
// is over.
platform::Micros onlineTimeEnd(Door& door);

}  // namespace talvenik::session
