/*
 * Turns the two best-time tables into the bytes of the score file and back, and merges or inserts
 * records in between. Reading cuts the bytes into slots, unscrambles a copy of each and accepts it
 * only if the record has the right form; the door's own file gets placeholders for slots that
 * fail, while a merged file just loses them. Records are fixed-width text beginning with the time,
 * so plain byte order ranks them and no time is parsed. Names have to be cleaned before a record
 * is made, because the form check refuses control bytes.
 */
#include "puzzle/score_file.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "toolbox/clock_text.h"
#include "toolbox/text.h"

namespace talvenik::puzzle {

namespace {

// 68 + 2 = 70 bytes a slot, so the local table begins at byte offset 700 and ends at 700 + 10 * 34
// = 1040.
constexpr int kSlotLength = kScoreRecordLength + 2;
constexpr int kLocalStart = kTableSlots * kSlotLength;
constexpr int kNameLength = 25;

bool printable(std::string_view record) {
  return std::all_of(record.begin(), record.end(),
                     [](char c) { return isRecordByte(static_cast<unsigned char>(c)); });
}

// What the bytes 0x80 to 0x9F of CP437 become in a name: the accented
// letters their plain letter, the signs after them a letter like them.
constexpr char kPlainLetters[] = "CueaaaaceeeiiiAAEaAooouuyOUcLYPf";

// A byte of a name that may not stand in a record, made one that may:
// nothing for control bytes and 127.
std::optional<char> plainByte(unsigned char byte) {
  // The table covers 32 codes from 0x80 on: 0x82 gives index 2, 'e'.
  if (byte >= 0x80 && byte <= 0x9F) return kPlainLetters[byte - 0x80];
  if (byte == 0xFF) return ' ';  // the no-break blank
  return std::nullopt;
}

// A record of the door's own file as a name is now cleaned: an older door
// kept names as the board gave them, and their times are not lost for it.
// Control bytes stay, and fail the record as before.
std::string plainHighBytes(std::string record) {
  // One byte replaces one byte, so the columns of the record stay where they are.
  for (char& c : record) {
    if (const std::optional<char> plain = plainByte(static_cast<unsigned char>(c))) c = *plain;
  }
  return record;
}

// Reads eight characters without looking at the length, so callers check the size first. Ranges
// are not tested: "99:99:99" must pass, or placeholders would count as damaged when read back.
bool isClock(std::string_view time) {
  for (int i = 0; i < 8; ++i) {
    const bool colon = i == 2 || i == 5;
    if (colon ? time[i] != ':' : (time[i] < '0' || time[i] > '9')) return false;
  }
  return true;
}

bool blank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

// Slot n (1..10) of the table, unscrambled, when the bytes hold all of it.
// ownFile: the door's own score file, whose names are cleaned as read.
std::optional<std::string> tableSlot(std::string_view bytes, int n, std::string_view key,
                                     bool ownFile = false) {
  // Slot 1 starts at 0 and slot 10 at 630, ending at 700; a file that stops inside a slot loses
  // that slot but keeps the ones before it.
  const size_t at = static_cast<size_t>(n - 1) * kSlotLength;
  if (bytes.size() < at + kSlotLength) return std::nullopt;
  std::string slot(bytes.substr(at, kSlotLength));
  // The same call scrambles in encodeScoreFile and unscrambles here. It must get exactly one slot,
  // since slots are scrambled separately.
  toolbox::scrambleText(slot, key);
  if (slot.front() != kScoreMarker || slot.back() != kScoreMarker) return std::nullopt;
  std::string record = slot.substr(1, kScoreRecordLength);
  // Has to come before the form check, which refuses the very bytes this replaces.
  if (ownFile) record = plainHighBytes(std::move(record));
  if (!isScoreRecord(record)) return std::nullopt;
  return record;
}

// Local slots carry no markers, so the form of the record is the sole sign of a wrong key or
// damage.
std::optional<std::string> localSlot(std::string_view bytes, int n, std::string_view key,
                                     bool ownFile = false) {
  const size_t at = kLocalStart + static_cast<size_t>(n - 1) * kLocalScoreRecordLength;
  if (bytes.size() < at + kLocalScoreRecordLength) return std::nullopt;
  std::string slot(bytes.substr(at, kLocalScoreRecordLength));
  toolbox::scrambleText(slot, key);
  if (ownFile) slot = plainHighBytes(std::move(slot));
  if (!isLocalScoreRecord(slot)) return std::nullopt;
  return slot;
}

// The records of the slots that read whole, in file order.
std::vector<std::string> wholeSlots(std::string_view bytes, std::string_view key,
                                    std::optional<std::string> (*slot)(std::string_view, int,
                                                                       std::string_view, bool)) {
  std::vector<std::string> records;
  for (int n = 1; n <= kTableSlots; ++n) {
    // A default argument does not reach through a function pointer, so ownFile is passed outright.
    // With false, a name holding 0x80 to 0x9F or 0xFF makes the slot drop out instead of being
    // made plain.
    if (std::optional<std::string> record = slot(bytes, n, key, false)) {
      records.push_back(std::move(*record));
    }
  }
  return records;
}

std::string clockOf(int32_t seconds) {
  // Negative seconds count as 0 and anything above 359999 as 99:59:59, which still sorts before a
  // placeholder's 99:99:99.
  return toolbox::secondsToClock(std::clamp(seconds, 0, 99 * 3600 + 59 * 60 + 59));
}

std::string twoDigits(int n) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d", n % 100);
  return buffer;
}

std::string padded(std::string text, size_t length) {
  // resize also cuts text that is too long, and the slot lengths rely on that.
  text.resize(length, ' ');
  return text;
}

}  // namespace

bool isRecordByte(unsigned char byte) {
  return (byte >= 0x20 && byte < 0x7F) || (byte >= 0xA0 && byte < 0xFF);
}

std::string cleanCallerName(std::string_view name) {
  std::string clean;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // Order matters: bytes allowed in a record pass unchanged, those with a plain form are
    // replaced, and the rest, control bytes and 127, become '?'.
    clean += isRecordByte(byte) ? c : plainByte(byte).value_or('?');
  }
  // Trimmed last, because 0xFF has only now become a blank: 0x81, 'b', 0xFF gives "ub".
  return toolbox::trimBlanks(clean);
}

std::string placeholderRecord(int slot) {
  // 8 + 5 + 6 + 24 = 43 characters put the board's name at column 44. The slot number keeps the
  // ten texts distinct; equal ones would collapse into one in mergeRecords.
  return padded("99:99:99     Open" + twoDigits(slot) + std::string(24, ' ') + "Brevak Lumis BBS",
                kScoreRecordLength);
}

std::string placeholderLocalRecord(int slot) {
  return padded("99:99:99 Open" + twoDigits(slot), kLocalScoreRecordLength);
}

bool isScoreRecord(std::string_view record) {
  // The size test must stay first: isClock and the substr calls depend on a full-length record.
  return record.size() == kScoreRecordLength && printable(record) && isClock(record) &&
         blank(record.substr(8, 5)) && blank(record.substr(38, 5));
}

bool isLocalScoreRecord(std::string_view record) {
  return record.size() == kLocalScoreRecordLength && printable(record) && isClock(record) &&
         record[8] == ' ';
}

ScoreTables readScoreFile(std::string_view bytes, std::string_view scoreKey) {
  // Bytes past 1040 are ignored; a shorter input stays short and its missing slots become
  // placeholders.
  bytes = bytes.substr(0, kScoreFileLength);
  ScoreTables tables;
  for (int n = 1; n <= kTableSlots; ++n) {
    tables.table.push_back(tableSlot(bytes, n, scoreKey, true).value_or(placeholderRecord(n)));
  }
  for (int n = 1; n <= kTableSlots; ++n) {
    tables.localTable.push_back(
        localSlot(bytes, n, scoreKey, true).value_or(placeholderLocalRecord(n)));
  }
  return tables;
}

int damagedScoreSlots(std::string_view bytes, std::string_view scoreKey) {
  bytes = bytes.substr(0, kScoreFileLength);
  int damaged = 0;
  for (int n = 1; n <= kTableSlots; ++n) {
    // Passes ownFile as readScoreFile does, so a name that can be made plain is not counted as
    // damage. Empty input gives 20.
    damaged += !tableSlot(bytes, n, scoreKey, true);
    damaged += !localSlot(bytes, n, scoreKey, true);
  }
  return damaged;
}

std::vector<std::string> scoreFileRecords(std::string_view bytes, std::string_view scoreKey) {
  return wholeSlots(bytes, scoreKey, tableSlot);
}

std::vector<std::string> scoreFileLocalRecords(std::string_view bytes, std::string_view scoreKey) {
  return wholeSlots(bytes, scoreKey, localSlot);
}

void mergeRecords(std::vector<std::string>& table, const std::vector<std::string>& records) {
  for (const std::string& record : records) {
    // Searches the table as it grows, so a record repeated within the input is also added once.
    // The whole text is compared: two callers with the same time both stay.
    if (std::find(table.begin(), table.end(), record) == table.end()) table.push_back(record);
  }
  // Sort before cutting, or a good new time at the end would be lost. Equal times are ordered by
  // the name that follows.
  toolbox::sortTexts(table, 0, static_cast<int>(table.size()), false);
  if (table.size() > kTableSlots) table.resize(kTableSlots);
}

void mergeScoreTables(std::vector<std::string>& table, std::string_view clientBytes,
                      std::string_view scoreKey) {
  mergeRecords(table, scoreFileRecords(clientBytes, scoreKey));
}

void mergeScoreFile(ScoreTables& tables, std::string_view bytes, std::string_view scoreKey) {
  mergeRecords(tables.table, scoreFileRecords(bytes, scoreKey));
  mergeRecords(tables.localTable, scoreFileLocalRecords(bytes, scoreKey));
}

void insertScore(std::vector<std::string>& table, const std::string& record) {
  // Entry 10 is read below, so a shorter table is left as it is.
  if (table.size() < kTableSlots) return;
  // std::string orders its bytes as unsigned values, a prefix first: the
  // order of sortTexts.
  const bool better = record < table[kTableSlots - 1];
  if (!better || std::find(table.begin(), table.end(), record) != table.end()) return;
  // Drops entries beyond ten so that the new record is the eleventh and the sort covers exactly
  // all of them; the second resize then removes the worst.
  table.resize(kTableSlots);
  table.push_back(record);
  toolbox::sortTexts(table, 0, kTableSlots + 1, false);
  table.resize(kTableSlots);
}

std::string makeScoreRecord(int32_t seconds, std::string_view callerName,
                            std::string_view boardName) {
  // Cutting the name to 25 and then padding it keeps the board's name at column 44 (8 + 5 + 25 + 5
  // = 43 before it) whatever the name's length.
  std::string record = clockOf(seconds) + std::string(5, ' ') +
                       padded(std::string(callerName.substr(0, kNameLength)), kNameLength) +
                       std::string(5, ' ') + std::string(boardName.substr(0, kNameLength));
  return padded(std::move(record), kScoreRecordLength);
}

std::string makeLocalScoreRecord(int32_t seconds, std::string_view callerName) {
  // 8 + 1 + 25 = 34, so a full-length name fills the record exactly.
  return padded(clockOf(seconds) + " " + std::string(callerName.substr(0, kNameLength)),
                kLocalScoreRecordLength);
}

std::string encodeScoreFile(const ScoreTables& tables, std::string_view scoreKey) {
  std::string file;
  file.reserve(kScoreFileLength);
  for (int n = 0; n < kTableSlots; ++n) {
    // A short table is filled with placeholders: the file always has ten slots.
    const std::string record =
        n < static_cast<int>(tables.table.size()) ? tables.table[n] : placeholderRecord(n + 1);
    // The markers go on before scrambling, so they prove on reading that the key and the bytes
    // fit. Padding holds the slot at 70 bytes even if the record's length is off; otherwise later
    // slots would shift.
    std::string slot = kScoreMarker + padded(record, kScoreRecordLength) + kScoreMarker;
    toolbox::scrambleText(slot, scoreKey);
    file += slot;
  }
  for (int n = 0; n < kTableSlots; ++n) {
    // Slots count from 0 here but placeholder numbers from 1. Entries past the tenth are not
    // written.
    std::string slot =
        padded(n < static_cast<int>(tables.localTable.size()) ? tables.localTable[n]
                                                              : placeholderLocalRecord(n + 1),
               kLocalScoreRecordLength);
    toolbox::scrambleText(slot, scoreKey);
    file += slot;
  }
  return file;
}

// The placeholders already stand in sorted order, "Open01" first, so the first real time inserted
// pushes out "Open10".
ScoreTables freshScoreTables() {
  ScoreTables tables;
  for (int n = 1; n <= kTableSlots; ++n) {
    tables.table.push_back(placeholderRecord(n));
    tables.localTable.push_back(placeholderLocalRecord(n));
  }
  return tables;
}

}  // namespace talvenik::puzzle
