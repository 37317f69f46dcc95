// The door's entry point. Every run ends in returnToBoard, whose signal is
// caught here once the session's owners (serial line, terminal) have been
// unwound; the board always gets status 0.
#include "platform/host_platform.h"
#include "session/door.h"
#include "session/return_to_board.h"
#include "session/start_up.h"

int main(int argc, char** argv) {
  talvenik::platform::HostPlatform platform(argc > 0 ? argv[0] : "");
  try {
    talvenik::session::Door door(platform);
    talvenik::session::startDoor(door);
  } catch (const talvenik::session::SessionEnded&) {
  } catch (...) {
    // Whatever went wrong, the line goes back to the board.
  }
  return 0;
}
