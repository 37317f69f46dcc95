// What the door says when it is not started as a board starts it: its
// answer to options on the command line, and its refusal to run outside an
// installation. Both come before the start-up writes anything.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "session/door.h"

namespace talvenik::session {

// The board starts the door with no options. When an argument begins with
// "-" (--help, --version or any other; a lone "-" does not count), returns
// the text to print on standard output, after which the door ends with
// status 0 having touched no file. Nothing when the door should run; other
// arguments are not looked at.
std::optional<std::string> commandLineAnswer(const std::vector<std::string>& arguments);

// A door started by hand outside an installation: no TALVENIK.CFG beside
// the program (found in any letter case) and no drop file (DOOR.SYS or
// DOOR32.SYS) in the current directory. Returns the text for standard error,
// after which the door ends with a non-zero status having written nothing.
// Nothing when either is there: the start-up then logs its faults in the
// installation as always.
std::optional<std::string> notAnInstallation(Door& door);

}  // namespace talvenik::session
