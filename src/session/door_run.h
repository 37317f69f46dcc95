// One run of the door for one caller, top to bottom: start-up, line,
// activation, dialogue, set-up, play, win or save, closing, return. Each
// stage returns what it found and the run decides what follows; only the
// return to the board (and a failure, or a limit that runs out inside a
// stage's wait) ends it, with the one end-of-session signal.
#pragma once

#include <span>

#include "session/door.h"
#include "session/drop_file.h"

namespace talvenik::session {

// The whole run. Never returns: every way ends in returnToBoard or
// logErrorAndExit.
[[noreturn]] void runDoor(Door& door);

// The run after the start-up, from the caller's line on, for a door whose
// records the start-up has set. Never returns.
[[noreturn]] void runSession(Door& door);

// The drop files a board may write, in the order they are looked for.
std::span<const DropFileFormat> dropFileFormats();

}  // namespace talvenik::session
