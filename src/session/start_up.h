// The start of a run: from the program's start until the session proper.
#pragma once

#include "session/door.h"

namespace talvenik::session {

// Seeds the generator, hides the cursor, finds programDir, reads the drop
// file, the configuration file and the score file, fixes the session's end,
// then goes on to the local session or to the caller's line. Never returns:
// every way ends in returnToBoard or logErrorAndExit.
[[noreturn]] void startDoor(Door& door);

// Reads programDir + "TALVENIK.CFG" into door.config (readConfigurationFile);
// a failure ends the run with the tag "TALVENIK.CFG (1)" (open) to "(10)"
// (close).
void readConfiguration(Door& door);

// Reads both score tables from programDir + "UTIL5.TB"; a failure ends the
// run with the tag "SCORE FILE (1)" (open), "(2)" (read) or "(3)" (close).
void readScoreTables(Door& door);

}  // namespace talvenik::session
