// Publishing the score tables after a game: the score file "UTIL5.TB" and
// the three bulletins the board shows its callers, and after a remote win
// the score file to the client.
#pragma once

#include "session/door.h"
#include "session/score_bulletins.h"
#include "session/score_lock.h"

namespace talvenik::session {

// Publishes door.scores. With the lock file held (waiting for it at most
// kScoreLockSeconds): reads the score file on disk again and merges its
// tables into door.scores (a missing, short or damaged file gives what it
// holds), writes the score file (a temporary file renamed into place), then
// rewrites the three bulletins in place (through a symlink, keeping the
// file's mode and owner), each line and its CR LF in one write. Lets the
// lock go, then in a remote session with newScore sends the score file to
// the client (its result is not used).
//
// A failure ends the session through logErrorAndExit: "UTIL5.TB (4)" for
// the lock and the score file, the template's name for a template that
// does not give 23 lines each under 110 bytes, the configured name of a
// bulletin that cannot be written.
void publishScores(Door& door, bool newScore);

}  // namespace talvenik::session
