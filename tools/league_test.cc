// talvenik-league as the sysop and the mailer's exec line run it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/scratch_directory.h"
#include "puzzle/score_file.h"

namespace talvenik::tools {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  // Stays -1 for a run that did not end by exiting, which no expected status in these tests
  // equals.
  int status = -1;
  std::string out, err;
};

// Gives each test an installation complete but for LEAGUE.CFG, which the tests write themselves,
// with an outbound and an inbound directory beside it.
class LeagueToolTest : public ::testing::Test, public platform::ScratchDirectory {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "inst");
    fs::create_directories(dir_ / "out");
    fs::create_directories(dir_ / "in");
    std::string templ;
    for (int i = 0; i < 23; ++i) templ += "|\r\n";
    for (const char* name : {"UTIL6.TB", "UTIL7.TB", "UTIL8.TB"})
      writeFile("inst/" + std::string(name), templ);
    writeFile("inst/UTIL5.TB", puzzle::encodeScoreFile(puzzle::freshScoreTables(), "Tv8#kQ2mZ"));
    // Eight lines: the board's name, two empty ones, a play limit of 0, three bulletins as full
    // paths inside the scratch directory, and an empty last line.
    writeFile("inst/TALVENIK.CFG", "Board B\r\n\r\n\r\n0\r\n" + path("B1") + "\r\n" + path("B2") +
                                       "\r\n" + path("B3") + "\r\n\r\n");
  }

  // Runs the real program through the shell. The arguments are not quoted, so a path with blanks
  // would fall apart. Input comes from /dev/null, so the tool cannot wait for a key, and both
  // output files are read at once because the next run overwrites them.
  Outcome run(const std::string& args) {
    const std::string command = std::string(TALVENIK_LEAGUE) + " " + args + " >" + path("out.txt") +
                                " 2>" + path("err.txt") + " </dev/null";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile("out.txt"), readFile("err.txt")};
  }
};

TEST_F(LeagueToolTest, AnInstallationOutsideALeagueOrWithAWrongConfigurationIsRefused) {
  const std::string inst = path("inst");
  // SetUp writes no LEAGUE.CFG, so this run meets a board outside any league.
  Outcome none = run("status " + inst);
  EXPECT_EQ(1, none.status);
  EXPECT_EQ("talvenik-league: " + inst + "/LEAGUE.CFG: not there: this board is in no league\n",
            none.err);

  writeFile("inst/LEAGUE.CFG", "league PUZ\naddress 2:5020/200\nboard 2:5020\n");
  const Outcome wrong = run("send " + inst);
  EXPECT_EQ(1, wrong.status);
  EXPECT_EQ("", wrong.out);
  EXPECT_EQ(
      "talvenik-league: LEAGUE.CFG line 3: board needs an FTN address, "
      "zone:net/node[.point][@domain]\n"
      "talvenik-league: LEAGUE.CFG: no outbound line (the mailer's outbound)\n"
      "talvenik-league: LEAGUE.CFG: no inbound line (the protected inbound)\n"
      "talvenik-league: LEAGUE.CFG: no board line: a league needs boards\n",
      wrong.err);
  // A refused send must leave no league data behind.
  EXPECT_FALSE(fs::exists(dir_ / "inst" / "LEAGUE.DAT"));
}

TEST_F(LeagueToolTest, SendQueuesTheTableAndImportSaysWhatCameIn) {
  writeFile("inst/LEAGUE.CFG", "league PUZ\naddress 2:5020/200\noutbound " + path("out") +
                                   "\ninbound " + path("in") + "\nboard 2:5020/100 send\n");
  const Outcome sent = run("send " + path("inst"));
  EXPECT_EQ(0, sent.status) << sent.err;
  // Sending imports first, so the import's count comes before the queued table even with an empty
  // inbound.
  EXPECT_EQ("Imported 0 league files (0 new times)\nTable queued for 2:5020/100\n", sent.out);
  // The flow file is named after net and node in four hex digits each: 5020 is 139c and 100 is
  // 0064.
  EXPECT_TRUE(readFile("out/139c0064.flo").starts_with("^" + path("out") + "/"));

  writeFile("in/00000001.TBL", "TALVENIK LEAGUE FILE 9\n");
  const Outcome imported = run("import " + path("inst"));
  // A bad file is set aside and reported, but the import itself still counts as a success.
  EXPECT_EQ(0, imported.status);
  EXPECT_EQ("Imported 0 league files (0 new times); 1 bad, moved to bad/ (see ERROR.LOG)\n",
            imported.out);
  EXPECT_EQ(
      "talvenik-league: bad league file 00000001.TBL moved to bad/: format version 9, not 1\n",
      imported.err);
  // Searched for rather than compared whole, because the log line begins with text the test does
  // not fix.
  EXPECT_NE(std::string::npos, readFile("inst/ERROR.LOG")
                                   .find(" [---]: [LEAGUE] bad league file 00000001.TBL moved to "
                                         "bad/: format version 9, not 1\r\n"));
}

// A table that could not be queued is a failure, not a success: the
// outbound named is a file, so no flow file can be made in it.
TEST_F(LeagueToolTest, ATableThatCannotBeQueuedIsAFailure) {
  writeFile("outfile", "not a directory");
  writeFile("inst/LEAGUE.CFG", "league PUZ\naddress 2:5020/200\noutbound " + path("outfile") +
                                   "\ninbound " + path("in") + "\nboard 2:5020/100 send\n");
  const Outcome sent = run("send " + path("inst"));
  EXPECT_EQ(1, sent.status);
  // The table is reported as waiting on standard output while the cause goes to standard error, so
  // both streams are checked.
  EXPECT_NE(std::string::npos, sent.out.find("Table waits for 2:5020/100")) << sent.out;
  EXPECT_NE(std::string::npos, sent.err.find("outbound for 2:5020/100 not made")) << sent.err;
}

}  // namespace
}  // namespace talvenik::tools
