/*
 * Tests the score tables in memory, from laying out single records to encoding, damaging, reading
 * and merging whole files. The helpers build on each other: record makes a score record with any
 * time text, clientFile puts such records into an encoded file, and sampleTables gives one real
 * entry per table above placeholders. Writing and reading must use the same key, so the tests
 * share one constant. Expected tables are compared as whole records, which makes a shifted column
 * fail as well as a wrong name.
 */
#include "puzzle/score_file.h"

#include <gtest/gtest.h>

namespace talvenik::puzzle {
namespace {

constexpr char kKey[] = "Tv8#kQ2mZ";

ScoreTables sampleTables() {
  ScoreTables t = freshScoreTables();
  // Ten letters of name and 15 blanks fill the 25 name columns, and five more blanks lead to the
  // board's name at column 44. It is spelled out by hand so that it does not depend on
  // makeScoreRecord.
  t.table[0] = std::string("00:03:12     Ann Caller") + std::string(15, ' ') + "     Test Board";
  t.table[0].resize(kScoreRecordLength, ' ');
  t.localTable[0] = "00:03:12 Ann Caller";
  t.localTable[0].resize(kLocalScoreRecordLength, ' ');
  return t;
}

TEST(ScoreFileTest, PlaceholdersNameTheirSlot) {
  EXPECT_EQ("99:99:99     Open03                        Brevak Lumis BBS         ",
            placeholderRecord(3));
  // Slot 10 has to keep the width of the others, though its number has two digits of its own.
  EXPECT_EQ(68u, placeholderRecord(10).size());
  EXPECT_EQ("99:99:99     Open10", placeholderRecord(10).substr(0, 19));
}

TEST(ScoreFileTest, EncodedTablesReadBack) {
  const ScoreTables tables = sampleTables();
  const std::string file = encodeScoreFile(tables, kKey);
  ASSERT_EQ(static_cast<size_t>(kScoreFileLength), file.size());
  // A round trip alone would also succeed if nothing were scrambled.
  EXPECT_EQ(std::string::npos, file.find("Ann Caller"));  // stored scrambled
  const ScoreTables back = readScoreFile(file, kKey);
  EXPECT_EQ(tables.table, back.table);
  EXPECT_EQ(tables.localTable, back.localTable);
}

TEST(ScoreFileTest, DamagedSlotBecomesItsPlaceholderAndOthersStay) {
  std::string file = encodeScoreFile(sampleTables(), kKey);
  // Slots are 70 bytes long, so slot 3 begins at offset 140.
  file[2 * 70] ^= 0x01;  // the first marker of slot 3
  const ScoreTables back = readScoreFile(file, kKey);
  EXPECT_EQ(placeholderRecord(3), back.table[2]);
  EXPECT_EQ(sampleTables().table[0], back.table[0]);
}

TEST(ScoreFileTest, ShortTablesAreFilledWithPlaceholders) {
  ScoreTables tables = sampleTables();
  // Entries 4 to 10 of the first table and the whole local table are left for the encoder to fill.
  tables.table.resize(3);
  tables.localTable.clear();
  const ScoreTables back = readScoreFile(encodeScoreFile(tables, kKey), kKey);
  EXPECT_EQ(sampleTables().table[0], back.table[0]);
  EXPECT_EQ(placeholderRecord(4), back.table[3]);
  EXPECT_EQ(placeholderLocalRecord(10), back.localTable[9]);
}

TEST(ScoreFileTest, FileOfAnotherKeyReadsAsPlaceholders) {
  const ScoreTables back = readScoreFile(encodeScoreFile(sampleTables(), kKey), "other key");
  // With another key the markers do not come back, so no slot gets as far as the record check.
  for (int n = 1; n <= kTableSlots; ++n) EXPECT_EQ(placeholderRecord(n), back.table[n - 1]);
}

std::string record(const std::string& time, const std::string& caller,
                   const std::string& board = "Test Board") {
  // The time is put in as text, so a test can choose it without counting seconds. It must have
  // eight characters, or the columns after it would shift.
  return makeScoreRecord(0, caller, board).replace(0, 8, time);
}

// A client's exchange file holding these records in its first slots.
std::string clientFile(const std::vector<std::string>& records) {
  ScoreTables tables = freshScoreTables();
  // Records go in unsorted and unchecked, and encodeScoreFile does not check them either, which
  // lets bad records reach the reader. The list may hold at most ten.
  for (size_t i = 0; i < records.size(); ++i) tables.table[i] = records[i];
  return encodeScoreFile(tables, kKey);
}

TEST(ScoreFileTest, NewRecordsAreLaidOutByColumns) {
  // 754 seconds are 12 minutes and 34 seconds.
  EXPECT_EQ("00:12:34     Ann Caller                    Test Board               ",
            makeScoreRecord(754, "Ann Caller", "Test Board"));
  EXPECT_EQ("00:12:34 Ann Caller               ", makeLocalScoreRecord(754, "Ann Caller"));
  // Names are cut to 25; a time past 99:59:59 keeps the record's shape.
  const std::string longer =
      makeScoreRecord(400 * 3600, std::string(30, 'n'), std::string(30, 'b'));
  EXPECT_EQ(68u, longer.size());
  EXPECT_EQ("99:59:59     " + std::string(25, 'n') + "     " + std::string(25, 'b'), longer);
  EXPECT_TRUE(isScoreRecord(longer));
}

TEST(ScoreFileTest, DamagedLocalSlotReadsAsItsPlaceholder) {
  std::string file = encodeScoreFile(sampleTables(), kKey);
  // 700 skips the first table and 34 the first local slot; offset 3 is the first digit of the
  // minutes.
  file[700 + 34 + 3] ^= 0x40;  // the time of local slot 2 is no longer digits
  const ScoreTables back = readScoreFile(file, kKey);
  EXPECT_EQ(placeholderLocalRecord(2), back.localTable[1]);
  EXPECT_EQ(sampleTables().localTable[0], back.localTable[0]);
}

TEST(ScoreFileTest, ShortFileReadsAsFarAsItGoes) {
  // 100 bytes hold slot 1 and 30 bytes of slot 2, and nothing of the local table.
  const std::string file = encodeScoreFile(sampleTables(), kKey).substr(0, 100);
  const ScoreTables back = readScoreFile(file, kKey);
  EXPECT_EQ(sampleTables().table[0], back.table[0]);
  EXPECT_EQ(placeholderRecord(2), back.table[1]);
  EXPECT_EQ(placeholderLocalRecord(1), back.localTable[0]);
}

TEST(ScoreFileTest, InvalidSlotsReadAsPlaceholdersAndTheFirstWinTakesTheTop) {
  // A file of the right length with no valid slot: length alone must not make a slot count.
  std::string file(1040, 'U');
  ScoreTables tables = readScoreFile(file, kKey);
  for (int n = 1; n <= kTableSlots; ++n) EXPECT_EQ(placeholderRecord(n), tables.table[n - 1]);
  insertScore(tables.table, record("00:04:00", "Ann Caller"));
  EXPECT_EQ(record("00:04:00", "Ann Caller"), tables.table[0]);
  EXPECT_EQ(placeholderRecord(9), tables.table[9]);  // Open10 dropped out
}

TEST(ScoreFileTest, EnteringTimes) {
  ScoreTables tables = freshScoreTables();
  for (int i = 0; i < 10; ++i) {
    // Ten times from 00:00:00 to 00:09:00 push out every placeholder, so each later insert
    // competes with a real entry.
    insertScore(tables.table, record("00:0" + std::to_string(i) + ":00", "Caller M"));
  }
  ASSERT_EQ(record("00:09:00", "Caller M"), tables.table[9]);

  // The tenth's time under a name that sorts after the tenth's: stays out.
  insertScore(tables.table, record("00:09:00", "Caller Z"));
  EXPECT_EQ(record("00:09:00", "Caller M"), tables.table[9]);
  // The same time under a name that sorts before it: enters, the tenth goes.
  insertScore(tables.table, record("00:09:00", "Caller A"));
  EXPECT_EQ(record("00:09:00", "Caller A"), tables.table[9]);
  // Equal time and name, other board: the board decides.
  insertScore(tables.table, record("00:05:00", "Caller M", "A Board"));
  // "A Board" sorts before "Test Board", so the new record takes index 5 and the old one moves to
  // 6. The 00:09:00 entry drops out and 00:08:00 becomes the tenth.
  EXPECT_EQ(record("00:05:00", "Caller M", "A Board"), tables.table[5]);
  EXPECT_EQ(record("00:05:00", "Caller M"), tables.table[6]);
  // The same record twice enters once.
  const std::vector<std::string> before = tables.table;
  // This record is better than the tenth, so only the search for an equal entry keeps it out.
  insertScore(tables.table, record("00:02:00", "Caller M"));
  EXPECT_EQ(before, tables.table);
  EXPECT_EQ(10u, tables.table.size());
}

TEST(ScoreFileTest, MergeAddsOnlyNewRecordsAndKeepsTheTenBest) {
  std::vector<std::string> table = freshScoreTables().table;
  insertScore(table, record("00:03:00", "Ann"));
  insertScore(table, record("00:07:00", "Bob"));
  std::vector<std::string> theirs = {record("00:03:00", "Ann"), record("00:01:00", "Cid"),
                                     record("00:07:00", "Bob", "Other Board")};
  // Seven more records fill the client's ten slots. Ann's is already known, so the merge has 11
  // different real times for 10 places.
  for (int i = 0; i < 7; ++i) theirs.push_back(record("00:2" + std::to_string(i) + ":00", "Dee"));
  // The first 700 bytes are enough, as this merge does not read the local table.
  mergeScoreTables(table, clientFile(theirs).substr(0, 700), kKey);
  ASSERT_EQ(10u, table.size());
  EXPECT_EQ(record("00:01:00", "Cid"), table[0]);
  EXPECT_EQ(record("00:03:00", "Ann"), table[1]);                 // once
  EXPECT_EQ(record("00:07:00", "Bob", "Other Board"), table[2]);  // boards sort too
  EXPECT_EQ(record("00:07:00", "Bob"), table[3]);
  EXPECT_EQ(record("00:25:00", "Dee"), table[9]);  // 00:26:00 and every placeholder fell out
}

// Records a client may send that must never reach the tables.
TEST(ScoreFileTest, MergeSkipsHostileRecords) {
  const std::string good = record("00:05:00", "Eve");
  struct Case {
    const char* what;
    // Counted from 1, as the record layout is.
    int column;
    std::string bytes;
  };
  const Case cases[] = {
      {"escape in the name", 14, "\x1b[2J"},
      {"carriage return", 20, "\r"},
      {"DEL", 44, "\x7F"},
      {"NUL", 60, std::string(1, '\0')},
      {"CSI of 8-bit terminals", 14, "\x9BK"},
      {"CP437's accented letter", 15, "\x81"},
      {"no-break blank", 50, "\xFF"},
      {"time that sorts first", 1, "!!:00:00"},
      {"time without colons", 1, "00-05-00"},
      {"time with a blank", 1, " 0:05:00"},
      {"name in the first gap", 9, "X"},
      {"name in the second gap", 41, "X"},
  };
  for (const Case& c : cases) {
    std::string bad = good;
    bad.replace(c.column - 1, c.bytes.size(), c.bytes);
    ASSERT_EQ(68u, bad.size());
    std::vector<std::string> table = freshScoreTables().table;
    // The bad record stands in slot 1 and would sort before 00:06:00 if it were accepted, so Fay
    // at the top shows that it was skipped and that reading went on to slot 2.
    mergeScoreTables(table, clientFile({bad, record("00:06:00", "Fay")}), kKey);
    EXPECT_EQ(record("00:06:00", "Fay"), table[0]) << c.what;
    // The next entry is a placeholder, so the bad record did not enter in a cleaned form either.
    EXPECT_EQ(placeholderRecord(1), table[1]) << c.what;
  }
  // Names with CP437's letters from 0xA0 on are fine.
  std::vector<std::string> table = freshScoreTables().table;
  // These bytes are 0xA0 or higher and may stand in a record, so the name must arrive unchanged.
  const std::string accented = record("00:05:00", "Pe\xA4o \xE1\xFE");
  mergeScoreTables(table, clientFile({accented}), kKey);
  EXPECT_EQ(accented, table[0]);
}

// A name is cleaned once, where the door reads it.
TEST(ScoreFileTest, CallerNamesKeepOnlyBytesARecordMayHold) {
  const struct {
    std::string given;
    std::string kept;
  } cases[] = {
      {"Ann Caller", "Ann Caller"},
      {"\x1b[2J\x1b[5mAnn", "?[2J?[5mAnn"},
      {"Ann\x9BK", "AnncK"},
      {"Jos\x82 M\x81ller \x8F\x9A", "Jose Muller AU"},
      {"Pe\xA4o \xE1\xFE", "Pe\xA4o \xE1\xFE"},
      {"Del\x7F\x07\t", "Del???"},
      {"\xFFZoe\xFF", "Zoe"},
      {std::string("A\0B", 3), "A?B"},
  };
  for (const auto& c : cases) {
    const std::string kept = cleanCallerName(c.given);
    EXPECT_EQ(c.kept, kept);
    // A cleaned name must give a record that the reader accepts, or the caller's time would be
    // lost on the next read.
    EXPECT_TRUE(isScoreRecord(makeScoreRecord(60, kept, "Board"))) << kept;
  }
}

// Times an older door stored under names with bytes 0x80 to 0x9F are kept,
// the names made plain, so that the bulletins never carry those bytes.
TEST(ScoreFileTest, OwnFileNamesWithHighControlBytesAreMadePlain) {
  ScoreTables tables = freshScoreTables();
  // The name skips cleanCallerName on purpose, so the file holds the raw bytes. On reading, 0x81
  // becomes u and 0x9B becomes c.
  tables.table[0] = record("00:05:00", "J\x81rgen\x9B");
  tables.localTable[0] = makeLocalScoreRecord(300, "J\x81rgen\x9B");
  const ScoreTables back = readScoreFile(encodeScoreFile(tables, kKey), kKey);
  EXPECT_EQ(record("00:05:00", "Jurgenc"), back.table[0]);
  EXPECT_EQ(makeLocalScoreRecord(300, "Jurgenc"), back.localTable[0]);
}

TEST(ScoreFileTest, MergingAFileBringsBothTables) {
  ScoreTables ours = freshScoreTables();
  insertScore(ours.table, record("00:04:00", "Ann"));
  insertScore(ours.localTable, makeLocalScoreRecord(240, "Ann"));
  ScoreTables disk = freshScoreTables();
  insertScore(disk.table, record("00:02:00", "Bob"));
  insertScore(disk.localTable, makeLocalScoreRecord(120, "Bob"));
  mergeScoreFile(ours, encodeScoreFile(disk, kKey), kKey);
  EXPECT_EQ(record("00:02:00", "Bob"), ours.table[0]);
  EXPECT_EQ(record("00:04:00", "Ann"), ours.table[1]);
  EXPECT_EQ(makeLocalScoreRecord(120, "Bob"), ours.localTable[0]);
  EXPECT_EQ(makeLocalScoreRecord(240, "Ann"), ours.localTable[1]);
  // Both local tables hold the same placeholders, which are not added twice, and the merged table
  // is cut back to ten.
  EXPECT_EQ(10u, ours.localTable.size());
}

}  // namespace
}  // namespace talvenik::puzzle
