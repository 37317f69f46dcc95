#include "session/door.h"

#include "terminal_play/terminal_caller.h"

namespace talvenik::session {

Door::Door(platform::Platform& host)
    : terminal_(std::make_unique<terminal_play::TerminalCaller>(host)),
      platform(terminal_->mirror),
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

Door::~Door() = default;

int32_t Door::secondsNow() { return platform.sessionSeconds(); }

}  // namespace talvenik::session
