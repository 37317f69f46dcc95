// What talvenik-league status tells the sysop, in plain words: the league,
// the boards and what waits in the outbound for each, what waits in the
// inbound, the last import and the last bad file.
#pragma once

#include <string>

#include "league/league_config.h"
#include "platform/file_system.h"

namespace talvenik::league {

// The report's lines, each ending in LF. Reads the flow files (as far as
// 64 KiB of each), the inbound's names and LEAGUE.DAT of programDir; writes
// nothing.
std::string leagueStatus(platform::FileSystem& files, const std::string& programDir,
                         const LeagueConfig& config);

}  // namespace talvenik::league
