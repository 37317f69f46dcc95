// The two tables of the ten best times and their file "UTIL5.TB": 1040
// bytes, ten slots of 70 bytes (marker 0xFB, a 68-character score record,
// marker 0xFB), then ten slots of 34 bytes (a local score record), each slot
// scrambled by itself with the score key.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace talvenik::puzzle {

inline constexpr int kScoreRecordLength = 68;
inline constexpr int kLocalScoreRecordLength = 34;
inline constexpr int kScoreFileLength = 1040;
inline constexpr int kTableSlots = 10;
inline constexpr char kScoreMarker = '\xFB';

// Records in clear text, best first: the time HH:MM:SS at column 1, the
// caller's name at column 14 (local: 10) and, in the board-wide table, the
// board's name at column 44.
struct ScoreTables {
  std::vector<std::string> table;       // 10 records of 68 characters
  std::vector<std::string> localTable;  // 10 records of 34 characters
};

// The record that stands in an empty or damaged slot n (1..10): time
// "99:99:99", name "Open01".."Open10".
std::string placeholderRecord(int slot);

// The local table's record for an empty slot n of a fresh score file.
std::string placeholderLocalRecord(int slot);

// Both tables from the 1040 bytes of a score file. A slot whose markers do
// not survive unscrambling becomes its placeholder; local slots are taken as
// they are.
ScoreTables readScoreFile(std::string_view bytes, std::string_view scoreKey);

// The 1040 bytes of the score file for both tables.
std::string encodeScoreFile(const ScoreTables& tables, std::string_view scoreKey);

// A fresh file's tables: placeholders everywhere.
ScoreTables freshScoreTables();

}  // namespace talvenik::puzzle
