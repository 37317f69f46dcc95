// Publishing the score tables after a game: the score file "UTIL5.TB" and
// the three bulletins the board shows its callers, and after a remote win
// the score file to the client.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "puzzle/score_file.h"
#include "session/door.h"

namespace talvenik::session {

// The lock file beside the score file that publishing doors take in turn.
// It is never renamed or removed, so every door locks the same file.
inline constexpr char kScoreLockFile[] = "UTIL5.LCK";

// How long a door waits for another door's publishing, in seconds.
inline constexpr int kScoreLockSeconds = 10;

// What goes into a bulletin besides the tables: the date as MM-DD-YY, the
// time of day as HH:MM:SS and the board's name.
struct BulletinStamp {
  std::string date8;
  std::string time8;
  std::string board;
};

// The ANSI bulletin's 39 lines (without line ends): the template's 23 lines,
// then 16 lines that put the tables on rows 5-14 from column 8, the stamp on
// row 16 and the local table on rows 18-22 by cursor codes. The board's name
// is placed at column (80 - L) div 2 + 1 by a cursor move that is left out
// when it would be 0 or less (a terminal reads a move of 0 as 1).
std::vector<std::string> ansiBulletinLines(const std::vector<std::string>& templateLines,
                                           const puzzle::ScoreTables& tables,
                                           const BulletinStamp& stamp);

// A plain bulletin's 23 lines: the template's, with the tables and the stamp
// written over them in place (entries from column 7 on lines 5-14, date,
// board and time on line 16 at columns 10, (80 - L) div 2 but at least 1,
// and 70, the local table from columns 6 and 42 on lines 18-22). A line that
// ends before a field's end is padded with blanks to it.
std::vector<std::string> plainBulletinLines(std::vector<std::string> templateLines,
                                            const puzzle::ScoreTables& tables,
                                            const BulletinStamp& stamp);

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
// does not give 23 lines of at most 110 bytes, the configured name of a
// bulletin that cannot be written.
void publishScores(Door& door, bool newScore);

}  // namespace talvenik::session
