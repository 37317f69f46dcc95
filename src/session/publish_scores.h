// Publishing the score tables after a game: the score file "UTIL5.TB" and
// the three bulletins the board shows its callers, and after a remote win
// the score file to the client.
#pragma once

#include <cstdint>

#include "installation/score_bulletins.h"
#include "installation/score_lock.h"
#include "session/door.h"

namespace talvenik::session {

// A game won in this many seconds (its solving time): the time a win
// enters into the tables before they are published. Only an int32_t makes
// one, so that a flag or a wider count does not pass for a time.
struct WonIn {
  explicit WonIn(int32_t solvingSeconds) : seconds(solvingSeconds) {}
  template <typename T>
  WonIn(T) = delete;
  int32_t seconds;
};

// Keeps a win until it is published: enters the time into door.scores (as
// publishScores does) and writes the tables to a kept win of this node
// (installation/kept_wins.h), named in door.keptWin. Waits for no lock. A
// failed write is logged (the kept file's name + " (3)") and gives false:
// the won game must then stay until the time is published. True when kept.
bool keepWin(Door& door, WonIn win);

// Publishes door.scores. After a win the time is entered first, into the
// board-wide table under the caller's and the board's names and into the
// local table under the caller's (puzzle::insertScore: a time too slow for a
// table leaves it as it was); after a quit (no time) the tables go as they
// are. With the lock file held (waiting for it at most
// installation::kScoreLockSeconds): removes the temporary files that writers
// killed part-way left in the installation and beside the bulletins, reads
// the score file on disk again and merges its tables and every kept win into
// door.scores (a missing, short or damaged file gives what it holds), writes
// the score file, removes the kept wins merged (this session's too: then
// door.keptWin is emptied), then writes the three bulletins, each file
// through a temporary file renamed into place (through a symlink, keeping
// the file's mode and owner), so that a kill leaves every file whole, old or
// new. When this session's kept win is gone by the time the lock is taken,
// another publisher has written it (and the bulletins): the score file is
// only read and merged into door.scores. In a league (a LEAGUE.CFG in the
// installation), still under the lock, takes in the league files the mailer
// brought into door.scores and queues a changed table for the boards it
// sends to (league::takePartInLeague; its failures are logged, never end the
// session). Lets the lock go, then in a game with the client after a win
// sends the score file to the client (its result is not used).
//
// The first failure stops the writing and is logged: "UTIL5.TB (4)" for
// the lock and the score file (also one that is there but does not read),
// the template's name for a template that does not give 23 lines each
// under 110 bytes, the configured name of a bulletin that cannot be
// written. When this session's win is still kept (the score file was not
// written), a second line says so: "[" + door.keptWin + " (kept for the
// next publisher)]". The client is still sent the score file as it now is;
// then the session ends ("Returning to " + the board's name).
void publishScores(Door& door, WonIn win);
// After a quit: no new time.
void publishScores(Door& door);

// For the start-up: when kept wins are there (of doors killed or kept from
// the lock before they published), merges them into door.scores and, when
// the lock is free at once, publishes them as publishScores does (no
// transfer; a failure is logged and the session goes on). A lock another
// holds is not waited for: its holder merges them. True when published.
bool publishKeptWins(Door& door);

}  // namespace talvenik::session
