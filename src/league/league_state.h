// What the league's import and export remember between runs, in
// LEAGUE.DAT of the installation: the table last queued for each board, the
// checksums of the files imported lately (a file that comes again is a
// replay), and the last import and the last bad file for talvenik-league
// status. Written whole by temporary file and rename under the score lock.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "installation/installation_files.h"

namespace talvenik::league {

using installation::kLeagueStateFile;
inline constexpr size_t kLeagueStateLimit = 16384;
// How many imported files' checksums are kept to recognise a replay.
inline constexpr size_t kRememberedFiles = 100;

struct LeagueState {
  // A board's address text -> the digest of the table last queued for it.
  std::map<std::string, uint32_t> sent;
  // Checksums of imported files, oldest first, at most kRememberedFiles.
  std::vector<uint32_t> imported;
  // "when, FILE from ADDRESS, N new times", empty before the first.
  std::string lastImport;
  // "when, FILE: why", empty before the first.
  std::string lastBad;

  bool wasImported(uint32_t checksum) const;
  void rememberImport(uint32_t checksum);
};

// The state in its file's bytes. Lines that do not read are passed over:
// losing them loses only what they remember. Bytes past the limit are not
// read.
LeagueState decodeLeagueState(std::string_view bytes);
std::string encodeLeagueState(const LeagueState& state);

}  // namespace talvenik::league
