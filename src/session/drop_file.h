// Reading the board's drop file DOOR.SYS from the current directory.
#pragma once

#include "session/door.h"

namespace talvenik::session {

// Clears the local screen and fills door.drop from lines 1, 3, 4, 5, 10 and
// 18 of DOOR.SYS (a name in other letter case is found too). Ends the run
// through logErrorAndExit when the file is missing, unreadable or too short,
// or when the caller has fewer than 180 seconds left; such a caller is
// also told on the line, in the last line "Not enough time to play
// Talvenik Box.  Returning to " + the board's name. With line 1 COM0: the
// session is local ("LOCAL"), unless the setting TALVENIK_COM0 names a line
// for such callers. The caller's name is kept as puzzle::cleanCallerName
// makes it, so that no control byte reaches a table or a bulletin.
//
// When DOOR.SYS is missing and DOOR32.SYS is there, it is read instead:
// line 1 the kind of line (0 local, 1 serial, 2 telnet socket), 2 the
// inherited handle, which becomes the caller's line ("fd:N", with telnet for
// kind 2, opened as COM0: at the speed of line 3), 6 the caller's real name
// (7 the handle when 6 is blank), 9 the minutes left, 11 the node (1 to
// 999). A value that is no such thing (a handle that is not open, or not a
// socket for kind 2, negative minutes, node 0 or 1000, ...) ends the run
// with "DOOR32.SYS line N: ..." in ERROR.LOG; file faults have the tags
// "DOOR32.SYS (1)" (open) to "(9)" (close), "(0)" for lines passed over.
//
// Lines passed over may be up to 32767 bytes long; a longer one fails as a
// line too long for the buffer (83) with the tag of its step.
void readDropFile(Door& door);

}  // namespace talvenik::session
