// talvenik-scores lists both tables as the door reads them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "platform/scratch_directory.h"
#include "puzzle/protocol_constants.h"
#include "puzzle/score_file.h"

namespace talvenik {
namespace {

TEST(ScoresTest, ListsBothTablesAndRefusesAShortFile) {
  platform::ScratchDirectory dir;
  puzzle::ScoreTables tables = puzzle::freshScoreTables();
  puzzle::insertScore(tables.table, puzzle::makeScoreRecord(754, "Ann Caller", "Far Board"));
  puzzle::insertScore(tables.localTable, puzzle::makeLocalScoreRecord(81, "Sysop"));
  dir.writeFile("UTIL5.TB", puzzle::encodeScoreFile(tables, puzzle::ProtocolConstants{}.scoreKey));
  auto run = [&] {
    const std::string command =
        std::string(TALVENIK_SCORES) + " " + dir.dir_.string() + " >" + dir.path("out") + " 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  ASSERT_EQ(0, run());
  const std::string out = dir.readFile("out");
  EXPECT_EQ(0u, out.find("All boards:\n 1  " + tables.table[0] + "\n 2  " + tables.table[1]));
  EXPECT_NE(std::string::npos, out.find("This board:\n 1  " + tables.localTable[0] + "\n"));
  EXPECT_NE(std::string::npos, out.find("\n10  " + tables.localTable[9] + "\n"));
  EXPECT_EQ("00:12:34", tables.table[0].substr(0, 8));

  dir.writeFile("UTIL5.TB", "short");
  EXPECT_EQ(1, run());
  EXPECT_EQ("talvenik-scores: " + dir.path("UTIL5.TB") + ": Input past end\n", dir.readFile("out"));
}

}  // namespace
}  // namespace talvenik
