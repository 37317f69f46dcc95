#include "session/door.h"

namespace talvenik::session {

Door::Door(platform::Platform& host)
    : platform(host),
      files(host.files()),
      random(host.entropy()),
      video(host),
      serial(host),
      protocol(ProtocolConstants::fromEnvironment(host)),
      keyboard(host) {
  // The session clock starts now, at the door's start-up.
  host.sessionMicros();
}

int32_t Door::secondsNow() { return platform.sessionSeconds(); }

}  // namespace talvenik::session
