#include "session/door.h"

namespace talvenik::session {

Door::Door(platform::Platform& host)
    : mirror(host),
      platform(mirror),
      files(platform.files()),
      random(platform.entropy()),
      video(platform),
      serial(platform),
      protocol(ProtocolConstants::fromEnvironment(platform)),
      keyboard(platform) {
  // The session clock starts now, at the door's start-up.
  // The host's clock too, for whoever reads it there.
  platform.sessionMicros();
  host.sessionMicros();
}

int32_t Door::secondsNow() { return platform.sessionSeconds(); }

}  // namespace talvenik::session
