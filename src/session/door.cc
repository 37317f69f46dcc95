#include "session/door.h"

#include "toolbox/clock_text.h"

namespace talvenik::session {

Door::Door(platform::Platform& host)
    : platform(host),
      files(host.files()),
      random(host.entropy()),
      video(host),
      serial(host),
      protocol(ProtocolConstants::fromEnvironment(host)),
      keyboard(host) {}

int32_t Door::secondsNow() {
  return toolbox::secondsOfDay(platform::timeText(platform.localTime()));
}

}  // namespace talvenik::session
