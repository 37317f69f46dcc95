// The door's entry point. An option on the command line is answered and a
// start outside an installation refused before anything is written; every
// run of the door (runDoor) ends in returnToBoard, whose signal is caught here once
// the session's owners (serial line, terminal) have been unwound; the board
// always gets status 0.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/host_platform.h"
#include "session/command_line.h"
#include "session/door.h"
#include "session/door_run.h"
#include "session/return_to_board.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (const std::optional<std::string> answer = talvenik::session::commandLineAnswer(arguments)) {
    std::fputs(answer->c_str(), stdout);
    return 0;
  }
  talvenik::platform::HostPlatform platform(argc > 0 ? argv[0] : "");
  try {
    talvenik::session::Door door(platform);
    if (const std::optional<std::string> refusal = talvenik::session::notAnInstallation(door)) {
      std::fputs(refusal->c_str(), stderr);
      return 1;
    }
    // A board or sysop that ends the door gets an orderly end, local
    // session or remote: the terminal and the line put back, status 0.
    platform.catchEndSignals();
    talvenik::session::runDoor(door);
  } catch (const talvenik::session::SessionEnded&) {
  } catch (...) {
    // Whatever went wrong, the line goes back to the board.
  }
  return 0;
}
