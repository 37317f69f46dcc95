// talvenik-scores lists both tables as the door reads them, and resets,
// drops and rewrites the bulletins under the door's lock.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "installation/score_lock.h"
#include "platform/scratch_directory.h"
#include "platform/simulated_platform.h"
#include "puzzle/protocol_constants.h"
#include "puzzle/score_file.h"
#include "toolbox/file_layer.h"
#include "tools/scores_tool.h"

namespace talvenik {
namespace {

const std::string kKey = puzzle::ProtocolConstants{}.scoreKey;

class ScoresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tables_ = puzzle::freshScoreTables();
    for (const auto& [seconds, name] :
         {std::pair{754, "Ann Caller"}, {300, "Bo Fast"}, {900, "Cy"}}) {
      puzzle::insertScore(tables_.table, puzzle::makeScoreRecord(seconds, name, "Far Board"));
    }
    puzzle::insertScore(tables_.localTable, puzzle::makeLocalScoreRecord(81, "Sysop"));
    puzzle::insertScore(tables_.localTable, puzzle::makeLocalScoreRecord(95, "Dee"));
    dir_.writeFile("UTIL5.TB", puzzle::encodeScoreFile(tables_, kKey));
    dir_.writeFile("TALVENIK.CFG", "Home Board\r\n\r\n\r\n30\r\n" + dir_.path("BULL1.ANS") +
                                       "\r\n" + dir_.path("BULL2.TXT") + "\r\n" +
                                       dir_.path("BULL3.TXT") + "\r\n\r\n");
    std::string plain;
    for (int i = 1; i <= 23; ++i) plain += "|" + std::string(76, '.') + "|\r\n";
    for (const char* name : {"UTIL6.TB", "UTIL7.TB", "UTIL8.TB"}) dir_.writeFile(name, plain);
  }

  // Runs the tool with these arguments before the directory; its status,
  // with what it wrote in out_.
  int run(const std::string& args) {
    const std::string command = std::string(TALVENIK_SCORES) + " " + args + " " +
                                dir_.dir_.string() + " >" + dir_.path("out") + " 2>&1";
    const int status = std::system(command.c_str());
    out_ = dir_.readFile("out");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  puzzle::ScoreTables onDisk() const {
    return puzzle::readScoreFile(dir_.readFile("UTIL5.TB"), kKey);
  }

  // Line n (1-based) of a plain bulletin, from column 7 as long as a record.
  std::string plainEntry(int n) const {
    const std::string text = dir_.readFile("BULL2.TXT");
    size_t at = 0;
    for (int i = 1; i < n; ++i) at = text.find("\r\n", at) + 2;
    return text.substr(at + 6, puzzle::kScoreRecordLength);
  }

  platform::ScratchDirectory dir_;
  puzzle::ScoreTables tables_;
  std::string out_;
};

TEST_F(ScoresTest, ListsBothTablesAndRefusesAShortFile) {
  ASSERT_EQ(0, run(""));
  EXPECT_EQ(0u, out_.find("All boards:\n 1  " + tables_.table[0] + "\n 2  " + tables_.table[1]));
  EXPECT_NE(std::string::npos, out_.find("This board:\n 1  " + tables_.localTable[0] + "\n"));
  EXPECT_NE(std::string::npos, out_.find("\n10  " + tables_.localTable[9] + "\n"));
  EXPECT_EQ("00:12:34", tables_.table[1].substr(0, 8));

  dir_.writeFile("UTIL5.TB", "short");
  EXPECT_EQ(1, run(""));
  EXPECT_EQ("talvenik-scores: " + dir_.path("UTIL5.TB") + ": Input past end\n", out_);
  // A change refuses the short file too, and writes nothing.
  EXPECT_EQ(1, run("--drop 1"));
  EXPECT_EQ("short", dir_.readFile("UTIL5.TB"));
  EXPECT_EQ("", dir_.readFile("BULL1.ANS"));
}

TEST_F(ScoresTest, DropsAnEntryOfEitherTableAndRewritesTheBulletins) {
  const std::string dropped = tables_.table[1];  // Ann Caller, 00:12:34
  ASSERT_EQ(0, run("--drop 2")) << out_;
  EXPECT_EQ(0u, out_.find("Dropped: " + dropped + "\n"));
  puzzle::ScoreTables now = onDisk();
  EXPECT_EQ(tables_.table[0], now.table[0]);
  EXPECT_EQ(tables_.table[2], now.table[1]);
  EXPECT_EQ(tables_.localTable, now.localTable);
  // The table is filled up with an open slot none of the others is.
  std::vector<std::string> sorted = now.table;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, now.table);
  EXPECT_EQ(sorted.end(), std::adjacent_find(sorted.begin(), sorted.end()));
  for (const char* bulletin : {"BULL1.ANS", "BULL2.TXT", "BULL3.TXT"}) {
    EXPECT_EQ(std::string::npos, dir_.readFile(bulletin).find("Ann Caller")) << bulletin;
    EXPECT_NE(std::string::npos, dir_.readFile(bulletin).find("Home Board")) << bulletin;
  }
  EXPECT_EQ(now.table[0], plainEntry(5));
  EXPECT_EQ(now.table[1], plainEntry(6));

  ASSERT_EQ(0, run("--drop-local 1")) << out_;
  now = onDisk();
  EXPECT_EQ(tables_.localTable[1], now.localTable[0]);
  EXPECT_EQ(std::string::npos, dir_.readFile("BULL1.ANS").find("Sysop"));
  EXPECT_NE(std::string::npos, dir_.readFile("BULL1.ANS").find("Dee"));
}

TEST_F(ScoresTest, ResetEmptiesBothTablesAndBulletinsAreWrittenAgain) {
  ASSERT_EQ(0, run("--reset")) << out_;
  EXPECT_EQ(puzzle::encodeScoreFile(puzzle::freshScoreTables(), kKey), dir_.readFile("UTIL5.TB"));
  EXPECT_EQ(puzzle::freshScoreTables().table[0], plainEntry(5));
  EXPECT_EQ(std::string::npos, dir_.readFile("BULL3.TXT").find("Bo Fast"));

  dir_.writeFile("BULL2.TXT", "stale");
  const std::string score = dir_.readFile("UTIL5.TB");
  ASSERT_EQ(0, run("--bulletins")) << out_;
  EXPECT_EQ(score, dir_.readFile("UTIL5.TB"));
  EXPECT_EQ(dir_.readFile("BULL3.TXT"), dir_.readFile("BULL2.TXT"));

  // A template the door would refuse stops the bulletins, named.
  dir_.writeFile("UTIL7.TB", "one line\r\n");
  EXPECT_EQ(1, run("--bulletins"));
  EXPECT_EQ("talvenik-scores: UTIL7.TB: Input past end\n", out_);
}

// A door's kept win (WIN-*.TB) shows in the listing, goes into the score
// file with any change and is removed then; a reset drops it.
TEST_F(ScoresTest, KeptWinsAreListedMergedByAChangeAndDroppedByAReset) {
  puzzle::ScoreTables won = tables_;
  const std::string eve = puzzle::makeScoreRecord(60, "Eve Quick", "Home Board");
  puzzle::insertScore(won.table, eve);
  const std::string kept = "WIN-007-0123456789AB.TB";
  dir_.writeFile(kept, puzzle::encodeScoreFile(won, kKey));

  ASSERT_EQ(0, run("")) << out_;
  EXPECT_EQ(0u, out_.find("All boards:\n 1  " + eve + "\n"));
  EXPECT_NE(std::string::npos, out_.find("(with 1 kept win "));
  EXPECT_TRUE(std::filesystem::exists(dir_.path(kept)));

  ASSERT_EQ(0, run("--bulletins")) << out_;
  EXPECT_EQ(eve, onDisk().table[0]);
  EXPECT_EQ(eve, plainEntry(5));
  EXPECT_FALSE(std::filesystem::exists(dir_.path(kept)));

  dir_.writeFile(kept, puzzle::encodeScoreFile(won, kKey));
  ASSERT_EQ(0, run("--reset")) << out_;
  EXPECT_EQ(puzzle::encodeScoreFile(puzzle::freshScoreTables(), kKey), dir_.readFile("UTIL5.TB"));
  EXPECT_FALSE(std::filesystem::exists(dir_.path(kept)));
}

TEST_F(ScoresTest, WrongCommandLines) {
  for (const char* args : {"--drop", "--drop 0", "--drop 11", "--drop x", "--drop-local -1",
                           "--frob", "--reset --reset"}) {
    EXPECT_EQ(2, run(args)) << args;
    EXPECT_TRUE(out_.starts_with("talvenik-scores: ")) << out_;
    EXPECT_TRUE(out_.ends_with("\nTry 'talvenik-scores --help' for how to use it.\n")) << out_;
  }
  EXPECT_EQ(puzzle::encodeScoreFile(tables_, kKey), dir_.readFile("UTIL5.TB"));
}

// While a door publishes, the tool waits for the lock (in virtual time); one
// that holds it past the wait leaves everything as it was.
TEST_F(ScoresTest, WaitsForTheDoorsLockAndGivesUpAfterItsBound) {
  platform::SimulatedPlatform platform;  // real files, virtual clock
  toolbox::FileLayer door(platform.files());
  int lock = door.openOrCreateFile(dir_.path(installation::kScoreLockFile), 2, 1);
  ASSERT_FALSE(door.fileFailed());
  std::ostringstream out, err;

  // Given back after a second: the tool goes on.
  platform.after(1'000'000, [&] {
    EXPECT_EQ(tables_.table, onDisk().table);
    door.closeFile(lock);
  });
  const tools::ScoresCommand drop{tools::ScoresAction::kDrop, 1, dir_.dir_.string()};
  EXPECT_EQ(0, tools::runScores(drop, platform, out, err)) << err.str();
  EXPECT_GE(platform.now(), 1'000'000);
  EXPECT_LT(platform.now(), 1'100'000);
  EXPECT_EQ(tables_.table[1], onDisk().table[0]);

  // Kept: the tool gives up after its bound and changes nothing.
  lock = door.openOrCreateFile(dir_.path(installation::kScoreLockFile), 2, 1);
  ASSERT_FALSE(door.fileFailed());
  const std::string score = dir_.readFile("UTIL5.TB");
  const std::string bulletin = dir_.readFile("BULL1.ANS");
  const platform::Micros asked = platform.now();
  out.str("");
  const tools::ScoresCommand reset{tools::ScoresAction::kReset, 0, dir_.dir_.string()};
  EXPECT_EQ(1, tools::runScores(reset, platform, out, err));
  EXPECT_EQ("talvenik-scores: " + dir_.path(installation::kScoreLockFile) +
                ": still held by a door after 10 seconds; nothing was changed\n",
            err.str());
  EXPECT_EQ("", out.str());
  EXPECT_GE(platform.now() - asked, 10'000'000);
  EXPECT_LT(platform.now() - asked, 10'100'000);
  EXPECT_EQ(score, dir_.readFile("UTIL5.TB"));
  EXPECT_EQ(bulletin, dir_.readFile("BULL1.ANS"));
  door.closeFile(lock);
}

}  // namespace
}  // namespace talvenik
