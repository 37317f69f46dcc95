// Reading the board's drop file DOOR.SYS from the current directory.
#pragma once

#include "session/door.h"

namespace talvenik::session {

// Clears the local screen and fills door.drop from lines 1, 3, 4, 5, 10 and
// 18 of DOOR.SYS (a name in other letter case is found too). Ends the run
// through logErrorAndExit when the file is missing, unreadable or too short,
// or when the caller has fewer than 180 seconds left. With line 1 COM0: the
// session is local ("LOCAL"), unless the setting TALVENIK_COM0 names a line
// for such callers.
//
// Lines passed over may be up to 32767 bytes long; a longer one fails as a
// line too long for the buffer (83) with the tag of its step.
void readDropFile(Door& door);

}  // namespace talvenik::session
