// The steps of the start of a run, from the program's start until the
// caller's line: the run (door_run.h) takes them in the order given here.
#pragma once

#include <span>

#include "session/door.h"
#include "session/drop_file.h"

namespace talvenik::session {

// Seeds the generator, hides the cursor and finds programDir.
void prepareDoor(Door& door);

// Clears the local screen and reads into door.drop the first of formats
// whose file is in the current directory. None there ends the run with
// "DOOR.SYS does not exist" in ERROR.LOG, a fault of the file with the
// reader's tag. A caller with fewer than 180 seconds left is refused
// (logged "Not enough time to play Talvenik Box") and told so on the line,
// in the last line "Not enough time to play Talvenik Box.  Returning to " +
// the board's name.
void readDropFile(Door& door, std::span<const DropFileFormat> formats);

// Reads programDir + "TALVENIK.CFG" into door.config (readConfigurationFile);
// a failure ends the run with the tag "TALVENIK.CFG (1)" (open) to "(10)"
// (close). A protocol setting too long to use ends the run as well.
void readConfiguration(Door& door);

// Caps the caller's time by the play limit and fixes door.sessionEnd on the
// session clock.
void fixSessionEnd(Door& door);

// Reads both score tables from programDir + "UTIL5.TB"; a failure ends the
// run with the tag "SCORE FILE (1)" (open), "(2)" (read) or "(3)" (close).
void readScoreTables(Door& door);

}  // namespace talvenik::session
