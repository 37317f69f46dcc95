#include "puzzle/score_file.h"

#include <gtest/gtest.h>

namespace talvenik::puzzle {
namespace {

constexpr char kKey[] = "Tv8#kQ2mZ";

ScoreTables sampleTables() {
  ScoreTables t = freshScoreTables();
  t.table[0] = std::string("00:03:12     Ann Caller") + std::string(15, ' ') + "     Test Board";
  t.table[0].resize(kScoreRecordLength, ' ');
  t.localTable[0] = "00:03:12 Ann Caller";
  t.localTable[0].resize(kLocalScoreRecordLength, ' ');
  return t;
}

TEST(ScoreFileTest, PlaceholdersNameTheirSlot) {
  EXPECT_EQ("99:99:99     Open03                        Brevak Lumis BBS         ",
            placeholderRecord(3));
  EXPECT_EQ(68u, placeholderRecord(10).size());
  EXPECT_EQ("99:99:99     Open10", placeholderRecord(10).substr(0, 19));
}

TEST(ScoreFileTest, EncodedTablesReadBack) {
  const ScoreTables tables = sampleTables();
  const std::string file = encodeScoreFile(tables, kKey);
  ASSERT_EQ(static_cast<size_t>(kScoreFileLength), file.size());
  EXPECT_EQ(std::string::npos, file.find("Ann Caller"));  // stored scrambled
  const ScoreTables back = readScoreFile(file, kKey);
  EXPECT_EQ(tables.table, back.table);
  EXPECT_EQ(tables.localTable, back.localTable);
}

TEST(ScoreFileTest, DamagedSlotBecomesItsPlaceholderAndOthersStay) {
  std::string file = encodeScoreFile(sampleTables(), kKey);
  file[2 * 70] ^= 0x01;  // the first marker of slot 3
  const ScoreTables back = readScoreFile(file, kKey);
  EXPECT_EQ(placeholderRecord(3), back.table[2]);
  EXPECT_EQ(sampleTables().table[0], back.table[0]);
}

TEST(ScoreFileTest, FileOfAnotherKeyReadsAsPlaceholders) {
  const ScoreTables back = readScoreFile(encodeScoreFile(sampleTables(), kKey), "other key");
  for (int n = 1; n <= kTableSlots; ++n) EXPECT_EQ(placeholderRecord(n), back.table[n - 1]);
}

}  // namespace
}  // namespace talvenik::puzzle
