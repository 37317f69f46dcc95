// The two tables of the ten best times and their file "UTIL5.TB": 1040
// bytes, ten slots of 70 bytes (marker 0xFB, a 68-character score record,
// marker 0xFB), then ten slots of 34 bytes (a local score record), each slot
// scrambled by itself with the score key.
#pragma once

#include <cstdint>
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

// Whether a byte may stand in a record, and so in a bulletin every caller
// sees: the printable ASCII bytes 32 to 126 and CP437's letters and signs
// 0xA0 to 0xFE. Not control bytes, 127, 0x80 to 0x9F (which 8-bit terminals
// take as control codes: 0x9B is CSI) nor 0xFF.
bool isRecordByte(unsigned char byte);

// A caller's name as the door keeps it, cleaned once where it is read: the
// bytes 0x80 to 0x9F (CP437's accented letters and the signs after them)
// become their plain letter (0x81 u, 0x82 e, 0x9B c, ...), 0xFF a blank,
// every other byte that may not stand in a record '?'; blanks at both ends
// are trimmed.
std::string cleanCallerName(std::string_view name);

// Whether a record is one the door could have made: every byte a record
// byte, the time HH:MM:SS in digits, and its blank columns (9-13 and 39-43
// of a score record, 9 of a local one) blank. Records that come from a
// client must pass, or they would carry terminal control sequences into the
// bulletins every caller sees, or sort before every real time.
bool isScoreRecord(std::string_view record);
bool isLocalScoreRecord(std::string_view record);

// Both tables from the 1040 bytes of a score file (fewer read as damaged
// slots). A slot whose markers do not survive unscrambling, or that holds no
// score record, becomes its placeholder; so does a local slot that holds no
// local score record. The bytes 0x80 to 0x9F and 0xFF that an older door
// kept in names are first made plain as cleanCallerName makes them.
ScoreTables readScoreFile(std::string_view bytes, std::string_view scoreKey);

// How many of the 20 slots readScoreFile reads as placeholders because they
// are damaged (0 to 20; a placeholder written as such is no damage).
int damagedScoreSlots(std::string_view bytes, std::string_view scoreKey);

// The records of a score file's first 700 bytes (fewer: the whole slots
// there are) whose slots keep both markers and hold score records, in slot
// order. The client's exchange file is read by this.
std::vector<std::string> scoreFileRecords(std::string_view bytes, std::string_view scoreKey);

// The local score records of a score file's bytes 701-1040, as far as there
// are whole slots, that pass isLocalScoreRecord.
std::vector<std::string> scoreFileLocalRecords(std::string_view bytes, std::string_view scoreKey);

// Adds each record equal to no entry of the table, sorts ascending as byte
// strings and keeps the first 10.
void mergeRecords(std::vector<std::string>& table, const std::vector<std::string>& records);

// The client's table into this board's: mergeRecords of scoreFileRecords.
void mergeScoreTables(std::vector<std::string>& table, std::string_view clientBytes,
                      std::string_view scoreKey);

// Both tables of a score file into both of ours, as mergeScoreTables does for
// the first (a short or damaged file gives what it holds).
void mergeScoreFile(ScoreTables& tables, std::string_view bytes, std::string_view scoreKey);

// Enters a record when it sorts before entry 10 and equals no entry: the
// table stays 10 entries, best first. Otherwise nothing changes.
void insertScore(std::vector<std::string>& table, const std::string& record);

// A new time's records: the time as HH:MM:SS (at most 99:59:59) at column
// 1, the caller's name at column 14 (local: 10), blank-padded or cut to 25,
// and in a score record the board's name at column 44, cut the same way.
std::string makeScoreRecord(int32_t seconds, std::string_view callerName,
                            std::string_view boardName);
std::string makeLocalScoreRecord(int32_t seconds, std::string_view callerName);

// The 1040 bytes of the score file for both tables.
std::string encodeScoreFile(const ScoreTables& tables, std::string_view scoreKey);

// A fresh file's tables: placeholders everywhere.
ScoreTables freshScoreTables();

}  // namespace talvenik::puzzle
