// The league's two directions, run under the score lock: import (the
// league files the mailer delivered, merged into the table of all boards)
// and export (the table, as a league file queued in the outbound for each
// board this board sends to). The door's publishing and talvenik-league
// run the same code.
#pragma once

#include <string>
#include <vector>

#include "installation/installation.h"
#include "league/league_config.h"
#include "platform/platform.h"
#include "puzzle/score_file.h"
#include "toolbox/file_layer.h"

namespace talvenik::league {

// The league file names in the inbound: eight hexadecimal digits and
// ".TBL", without regard to case. Any other name is the mailer's (or
// another program's) and is left alone.
bool isLeagueFileName(std::string_view name);

// The installation a league exchange works on.
struct LeagueSite {
  toolbox::FileLayer& files;
  platform::Platform& platform;
  std::string programDir;  // ending in "/"
  installation::DoorConfig door;
  std::string scoreKey;
  std::string nodeTag;  // for its lines in ERROR.LOG
};

struct ExchangeReport {
  int imported = 0;                  // good files taken in
  int newTimes = 0;                  // records they added to the table
  int bad = 0;                       // files moved aside
  std::vector<std::string> sentTo;   // boards a league file was queued for
  std::vector<std::string> waiting;  // boards to send to whose flag was held, or whose
                                     // outbound failed: the next run sends
  std::vector<std::string> logged;   // every line added to ERROR.LOG
  bool failed = false;               // a disk failure among them (not a bad file)
};

// REQUIRES: the score lock held, and tables as UTIL5.TB now holds them.
//
// Import: each file of the inbound whose name isLeagueFileName (at most 500
// a run, in name order) is read whole with decodeLeagueFile; it must be a
// regular file there (not a link), of this league, from one of its boards,
// and not one already imported (a replay). The good ones' records are
// merged into tables.table (puzzle::mergeRecords); when that changed it,
// UTIL5.TB and the bulletins are written again, and only then are the
// files deleted. A bad file, and a file whose name ends in ".TBL" but
// holds a path (a '\', ':' or ".."), is moved to the installation's bad/
// (deleted when it cannot be moved) and logged in ERROR.LOG once, with why.
//
// Export: when the table differs from the one last queued for a board this
// board sends to (or sendAnyway), a league file is written into that
// board's flow directory (by temporary file and rename) and a line "^PATH"
// (send, then delete) appended to its flow file, under its busy flag; the
// league files of this board that the flow file still names are taken out
// of it and deleted (the new table holds all their best times). A
// flag already there leaves the board for the next run, unlogged. A flag
// that an exchange of this installation was killed holding is removed at
// every run, whether a table goes or not, and so is a league file in a flow
// directory that no flow file names (or a temporary file of one): what such
// a run left half done.
//
// Failures of the disk are logged (and set failed) and leave the files to
// the next run; the state (league_state.h) is written last.
ExchangeReport exchangeWithLeague(const LeagueSite& site, const LeagueConfig& config,
                                  puzzle::ScoreTables& tables, bool sendAnyway);

// For the door's publishing: nothing without LEAGUE.CFG; a LEAGUE.CFG that
// does not read is logged (its first problem) and nothing else happens;
// otherwise exchangeWithLeague without sendAnyway.
void takePartInLeague(const LeagueSite& site, puzzle::ScoreTables& tables);

// Adds "MM-DD-YYYY HH:MM:SS [node]: [LEAGUE] text" and CR LF to ERROR.LOG
// of the installation; a line that cannot be stored goes to standard error.
void logLeagueProblem(const LeagueSite& site, const std::string& text);

// The digest of a table that says whether it changed since it was sent.
uint32_t tableDigest(const std::vector<std::string>& table);

}  // namespace talvenik::league
