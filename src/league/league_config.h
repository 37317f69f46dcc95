// LEAGUE.CFG: whether this installation is in a league, and its part in it.
// One setting a line, a keyword and its values separated by blanks; '#'
// starts a comment line; blank lines are passed over:
//
//   league   PUZZLERS                      the league's short name
//   address  2:5020/100                    this board's FTN address
//   outbound /var/spool/ftn/outbound       the mailer's outbound (BSO)
//   inbound  /var/spool/ftn/inbound        where the mailer puts what
//                                          came in a protected session
//   board    2:5020/200 send               a board of the league, and
//   board    2:5020/300                    whether this board sends to it
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "installation/installation_files.h"
#include "league/ftn_address.h"
#include "toolbox/file_layer.h"

namespace talvenik::league {

using installation::kLeagueConfigFile;
inline constexpr size_t kLeagueConfigLimit = 16384;
inline constexpr size_t kLeagueLineLimit = 255;
inline constexpr size_t kLeagueBoardLimit = 200;

struct LeagueBoard {
  FtnAddress address;
  bool sendTo = false;
};

struct LeagueConfig {
  std::string name;  // upper case
  FtnAddress self;
  std::string outbound;  // absolute, no trailing '/'
  std::string inbound;   // absolute, no trailing '/'
  std::vector<LeagueBoard> boards;

  // The board of the league at address, or null.
  const LeagueBoard* board(const FtnAddress& address) const;
};

// A line the reader refused: its number (0 for what the whole file lacks)
// and why, in the sysop's words.
struct LeagueConfigProblem {
  int line = 0;
  std::string why;
};

struct LeagueConfigRead {
  std::optional<LeagueConfig> config;  // only when there is no problem
  std::vector<LeagueConfigProblem> problems;
};

// Parses the file's bytes; every wrong line is one problem (a file over
// kLeagueConfigLimit bytes is one problem at line 0). A line ends at LF
// (a CR before it is dropped). What a file must hold: one league, one
// address, one outbound and one inbound (absolute paths, not the same), and
// at least one board, each board once and none this board itself.
LeagueConfigRead parseLeagueConfig(std::string_view bytes);

// Whether the installation in programDir has a LEAGUE.CFG (found as the
// file layer finds names, letter case aside).
bool hasLeagueConfig(toolbox::FileLayer& files, const std::string& programDir);

// Reads and parses programDir + LEAGUE.CFG. A file that cannot be read is
// one problem at line 0 with the file layer's error text.
LeagueConfigRead readLeagueConfig(toolbox::FileLayer& files, const std::string& programDir);

// "LEAGUE.CFG line N: WHY", or "LEAGUE.CFG: WHY" for line 0.
std::string problemText(const LeagueConfigProblem& problem);

}  // namespace talvenik::league
