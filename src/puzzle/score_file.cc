#include "puzzle/score_file.h"

#include <cstdio>

#include "toolbox/text.h"

namespace talvenik::puzzle {

namespace {

constexpr int kSlotLength = kScoreRecordLength + 2;

std::string twoDigits(int n) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d", n % 100);
  return buffer;
}

std::string padded(std::string text, size_t length) {
  text.resize(length, ' ');
  return text;
}

}  // namespace

std::string placeholderRecord(int slot) {
  return padded("99:99:99     Open" + twoDigits(slot) + std::string(24, ' ') + "Brevak Lumis BBS",
                kScoreRecordLength);
}

std::string placeholderLocalRecord(int slot) {
  return padded("99:99:99 Open" + twoDigits(slot), kLocalScoreRecordLength);
}

ScoreTables readScoreFile(std::string_view bytes, std::string_view scoreKey) {
  std::string file(bytes.substr(0, kScoreFileLength));
  file.resize(kScoreFileLength, ' ');
  ScoreTables tables;
  for (int n = 1; n <= kTableSlots; ++n) {
    std::string slot = file.substr((n - 1) * kSlotLength, kSlotLength);
    toolbox::scrambleText(slot, scoreKey);
    if (slot.front() == kScoreMarker && slot.back() == kScoreMarker) {
      tables.table.push_back(slot.substr(1, kScoreRecordLength));
    } else {
      tables.table.push_back(placeholderRecord(n));
    }
  }
  for (int n = 1; n <= kTableSlots; ++n) {
    std::string slot = file.substr(kTableSlots * kSlotLength + (n - 1) * kLocalScoreRecordLength,
                                   kLocalScoreRecordLength);
    toolbox::scrambleText(slot, scoreKey);
    tables.localTable.push_back(slot);
  }
  return tables;
}

std::string encodeScoreFile(const ScoreTables& tables, std::string_view scoreKey) {
  std::string file;
  file.reserve(kScoreFileLength);
  for (int n = 0; n < kTableSlots; ++n) {
    std::string slot = kScoreMarker + padded(tables.table.at(n), kScoreRecordLength) + kScoreMarker;
    toolbox::scrambleText(slot, scoreKey);
    file += slot;
  }
  for (int n = 0; n < kTableSlots; ++n) {
    std::string slot = padded(tables.localTable.at(n), kLocalScoreRecordLength);
    toolbox::scrambleText(slot, scoreKey);
    file += slot;
  }
  return file;
}

ScoreTables freshScoreTables() {
  ScoreTables tables;
  for (int n = 1; n <= kTableSlots; ++n) {
    tables.table.push_back(placeholderRecord(n));
    tables.localTable.push_back(placeholderLocalRecord(n));
  }
  return tables;
}

}  // namespace talvenik::puzzle
