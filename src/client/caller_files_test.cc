/*
 * Exercises the score and game files on a real scratch directory, with a fault-injecting file
 * system between the FileLayer and the disk. The two failure tests share one pattern: make call n
 * and those after it fail, run the operation, heal, then check what a fresh read finds. They raise
 * n until a run finishes without meeting the fault, so each call the operation makes gets its turn
 * as the first to fail.
 */
#include "client/caller_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/faulty_file_system.h"
#include "platform/file_system_posix.h"
#include "platform/scratch_directory.h"
#include "puzzle/protocol_constants.h"

namespace talvenik::client {
namespace {

using platform::FaultyFileSystem;

const std::string kKey = puzzle::ProtocolConstants{}.scoreKey;

// Builds a file from a fresh table, so slots not taken by the given records hold placeholders.
std::string scoreFile(const std::vector<std::string>& records) {
  puzzle::ScoreTables tables = puzzle::freshScoreTables();
  for (const std::string& record : records) puzzle::insertScore(tables.table, record);
  return puzzle::encodeScoreFile(tables, kKey);
}

// A picture file of 2000 cells of one character.
std::string picture(char c) {
  // The length 7 is explicit because the literal holds zero bytes and would otherwise end after
  // the first. The last two bytes, low one first, are 0x0FA0 = 4000: 2000 cells of two bytes.
  std::string file("\xFD\0\0\0\0\xA0\x0F", 7);
  // The braces make a two-byte string of character and attribute; parentheses would mean c copies
  // of 0x07.
  for (int cell = 0; cell < 2000; ++cell) file += std::string{c, 0x07};
  return file;
}

class CallerFilesTest : public testing::Test, public platform::ScratchDirectory {
 protected:
  // The order of these members matters: each one below refers to the one above it, which has to be
  // built first and destroyed last.
  std::unique_ptr<platform::FileSystem> real_ = platform::newPosixFileSystem();
  FaultyFileSystem faulty_{*real_};
  toolbox::FileLayer files_{faulty_};
};

TEST_F(CallerFilesTest, OlderPerBoardScoreFilesAreTakenInOnce) {
  const std::string a = puzzle::makeScoreRecord(100, "Ann Caller", "Board A");
  const std::string b = puzzle::makeScoreRecord(200, "Ann Caller", "Board B");
  const std::string c = puzzle::makeScoreRecord(300, "Bob Caller", "Board C");
  writeFile(kCallerScoreFile, scoreFile({c}));
  // Holds c as well as a, so that the merge meets a record the caller-wide file already has.
  writeFile("Board_A-0123abcd.scores", scoreFile({a, c}));
  writeFile("Board_B-89abcdef.scores", scoreFile({b}));
  writeFile("Board_B-89abcdef.saved", "kept");  // not a score file

  const puzzle::ScoreTables tables = loadCallerScores(files_, dir_.string(), kKey);
  ASSERT_EQ(10u, tables.table.size());
  EXPECT_EQ(a, tables.table[0]);
  EXPECT_EQ(b, tables.table[1]);
  EXPECT_EQ(c, tables.table[2]);  // once, though two files held it
  // Three different records went in, so the fourth slot is the first placeholder.
  EXPECT_EQ("99:99:99     Open01", tables.table[3].substr(0, 19));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "Board_A-0123abcd.scores"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "Board_B-89abcdef.scores"));
  EXPECT_EQ("kept", readFile("Board_B-89abcdef.saved"));
  EXPECT_EQ(puzzle::encodeScoreFile(tables, kKey), readFile(kCallerScoreFile));
}

TEST_F(CallerFilesTest, OlderFilesStayWhileTheCallerWideFileCannotBeWritten) {
  const std::string a = puzzle::makeScoreRecord(100, "Ann Caller", "Board A");
  writeFile("Board_A-0123abcd.scores", scoreFile({a}));
  for (int n = 1;; ++n) {
    faulty_.failCall(n, {platform::FileCondition::kDevice, platform::DeviceError::kWriteFault},
                     FaultyFileSystem::Persistence::kFromThenOn);
    // The result is ignored, since under the fault it may lack the older file's time; what counts
    // is what stayed on disk.
    loadCallerScores(files_, dir_.string(), kKey);
    const bool faulted = faulty_.faulted();
    faulty_.heal();
    // Whatever failed, the time is in one of the two files, and taken in
    // next time.
    EXPECT_EQ(a, loadCallerScores(files_, dir_.string(), kKey).table[0]) << "call " << n;
    if (!faulted) break;
    // The healed load above took the older file in and removed it. Both files are reset so that
    // the next round starts from the same state.
    writeFile("Board_A-0123abcd.scores", scoreFile({a}));
    std::filesystem::remove(dir_ / kCallerScoreFile);
  }
}

TEST_F(CallerFilesTest, ADoorsFileIsMergedAndItsLocalTableTaken) {
  const std::string mine = puzzle::makeScoreRecord(100, "Ann Caller", "Board A");
  const std::string theirs = puzzle::makeScoreRecord(200, "Bob Caller", "Board B");
  puzzle::ScoreTables tables = puzzle::readScoreFile(scoreFile({mine}), kKey);
  puzzle::ScoreTables door = puzzle::readScoreFile(scoreFile({theirs}), kKey);
  // Set on the door's side only, so the last check fails if the caller's own local table is kept.
  door.localTable[0] = puzzle::makeLocalScoreRecord(200, "Bob Caller");
  mergeDoorScores(tables, puzzle::encodeScoreFile(door, kKey), kKey);
  EXPECT_EQ(mine, tables.table[0]);  // a door that did not merge loses the caller nothing
  EXPECT_EQ(theirs, tables.table[1]);
  EXPECT_EQ(door.localTable, tables.localTable);
}

TEST_F(CallerFilesTest, AFailureWhileKeepingAGameLeavesTheOldPairOrTheNew) {
  // The two games differ in each record byte and each picture character, so a mixed pair would
  // match neither isOld nor isNew.
  const std::string saved = path("B-1.saved");
  const std::string pictureFile = path("B-1.picture");
  const KeptGame old{std::string(119, 'o'), picture('O')};
  const KeptGame next{std::string(119, 'n'), picture('N')};
  for (int n = 1;; ++n) {
    // The older client's two files: the picture beside a 119-byte record.
    writeFile("B-1.saved", old.record);
    writeFile("B-1.picture", old.picture);
    // From call n on nothing reaches the disk, as when the client dies there.
    faulty_.failCall(n, {platform::FileCondition::kDevice, platform::DeviceError::kWriteFault},
                     FaultyFileSystem::Persistence::kFromThenOn);
    keepGame(files_, saved, pictureFile, next);
    const bool faulted = faulty_.faulted();
    faulty_.heal();
    // A fault before the new file is in place should give the old pair. One that hits only the
    // delete leaves the new file beside the old picture, which must not be picked up.
    const std::optional<KeptGame> read = keptGame(files_, saved, pictureFile);
    ASSERT_TRUE(read) << "call " << n;
    const bool isOld = read->record == old.record && read->picture == old.picture;
    const bool isNew = read->record == next.record && read->picture == next.picture;
    EXPECT_TRUE(isOld || isNew) << "call " << n;
    // An undisturbed run has to do more than a faulted one: the new game is there and the separate
    // picture is gone. It also ends the loop.
    if (!faulted) {
      EXPECT_TRUE(isNew);
      EXPECT_FALSE(std::filesystem::exists(pictureFile));
      break;
    }
  }
}

TEST_F(CallerFilesTest, OnlyAWholeGameIsRead) {
  // 119 record bytes and 4007 picture bytes, 4126 in all. The cut case keeps 2119 of them, leaving
  // 2000 picture bytes under a header that promises 4007.
  const std::string whole = std::string(119, 'r') + picture('P');
  struct Case {
    const char* what;
    std::string saved;
    std::string picture;  // the older client's file beside it, "" for none
    bool read;
  };
  const Case cases[] = {
      {"one file", whole, "", true},
      {"one file, the picture cut short", whole.substr(0, 119 + 2000), "", false},
      {"an older client's pair", whole.substr(0, 119), picture('P'), true},
      {"an older client's record alone", whole.substr(0, 119), "", false},
      {"a short record", whole.substr(0, 100), picture('P'), false},
  };
  for (const Case& c : cases) {
    // A picture left by the case before would complete "an older client's record alone" and make
    // it readable.
    std::filesystem::remove(dir_ / "B.picture");
    writeFile("B.saved", c.saved);
    if (!c.picture.empty()) writeFile("B.picture", c.picture);
    const std::optional<KeptGame> game = keptGame(files_, path("B.saved"), path("B.picture"));
    ASSERT_EQ(c.read, game.has_value()) << c.what;
    // Both stored forms have to come back as the same record and picture.
    if (game) {
      EXPECT_EQ(whole.substr(0, 119), game->record) << c.what;
      EXPECT_EQ(picture('P'), game->picture) << c.what;
    }
  }
}

}  // namespace
}  // namespace talvenik::client
