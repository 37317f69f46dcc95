// A league file: one board's table of all boards, as it travels to the
// league's other boards through the mailer. Plain text lines ending in LF,
// in this order and nothing else:
//
//   TALVENIK LEAGUE FILE 1
//   league: NAME
//   from: 2:5020/100
//   made: 2027-01-04 07:50:00
//   record: <a 68-byte score record>      (ten of them)
//   check: 1A2B3C4D
//
// The check is the CRC-32 (IEEE 802.3) of every byte before its line, in
// eight upper-case hexadecimal digits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "league/ftn_address.h"

namespace talvenik::league {

inline constexpr int kLeagueFormatVersion = 1;
// No league file is longer; a longer one is refused before it is read.
inline constexpr size_t kLeagueFileLimit = 2048;
inline constexpr size_t kLeagueNameLimit = 8;

struct LeagueFile {
  std::string league;                // the league's name, upper case
  FtnAddress from;                   // the board that made it
  std::string made;                  // its local time then, "YYYY-MM-DD HH:MM:SS"
  std::vector<std::string> records;  // the table's records, best first
};

// Whether text is a league's name: 1 to 8 letters, digits, '_' or '-'.
bool isLeagueName(std::string_view text);

// The league's name as files and the configuration keep it: upper case.
std::string leagueNameOf(std::string_view text);

// CRC-32 of bytes.
uint32_t leagueChecksum(std::string_view bytes);

// The file's bytes. REQUIRES: file.records are kTableSlots score records.
std::string encodeLeagueFile(const LeagueFile& file);

// Reads bytes as a league file with no leniency: the lines as above, byte
// for byte, a made time in its digits, exactly ten records of 68 bytes, the
// checksum right and nothing after it. The records that are not score
// records (puzzle::isScoreRecord: control bytes, a time that is no time) are
// left out of records, as a client's are. Nothing, with why in *fault, for
// anything else: "oversized (N bytes)", "not a league file", "format version
// V, not 1", "cut short", "damaged at line N", "wrong checksum".
std::optional<LeagueFile> decodeLeagueFile(std::string_view bytes, std::string* fault);

}  // namespace talvenik::league
