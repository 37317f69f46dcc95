// talvenik-league killed with SIGKILL at random moments of its import and
// export, again and again: the score file, the bulletins, the flow files
// and the league files are each whole after every kill, and no time that
// came in a league file is lost.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "league/league_file.h"
#include "platform/scratch_directory.h"
#include "puzzle/score_file.h"

namespace talvenik::tests {
namespace {

namespace fs = std::filesystem;
constexpr char kKey[] = "Tv8#kQ2mZ";

std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class LeagueKillTest : public ::testing::Test, public platform::ScratchDirectory {
 protected:
  void SetUp() override {
    for (const char* sub : {"out", "in"}) fs::create_directories(dir_ / sub);
    std::string templ;
    for (int i = 0; i < 23; ++i) templ += "|" + std::string(60, ' ') + "|\r\n";
    for (const char* name : {"UTIL6.TB", "UTIL7.TB", "UTIL8.TB"}) writeFile(name, templ);
    writeFile("UTIL5.TB", puzzle::encodeScoreFile(puzzle::freshScoreTables(), kKey));
    writeFile("TALVENIK.CFG", "Hub Board\r\n\r\n\r\n0\r\n" + path("B1.ANS") + "\r\n" +
                                  path("B2.TXT") + "\r\n" + path("B3.TXT") + "\r\n\r\n");
    writeFile("LEAGUE.CFG", "league PUZ\naddress 2:5020/200\noutbound " + path("out") +
                                "\ninbound " + path("in") +
                                "\nboard 2:5020/100 send\nboard 3:1/2.5 send\n");
  }

  // A league file from board A whose best time is n seconds.
  std::string leagueFile(int n) {
    league::LeagueFile file{"PUZ", *league::parseFtnAddress("2:5020/100"), "2027-01-04 08:00:00",
                            puzzle::freshScoreTables().table};
    file.records[9] = puzzle::makeScoreRecord(n, "Player " + std::to_string(n), "Board A");
    std::sort(file.records.begin(), file.records.end());
    return league::encodeLeagueFile(file);
  }

  // Runs the tool, killed after delay (none: let it finish). Whether the
  // kill ended it.
  bool run(const std::string& command, std::chrono::microseconds delay) {
    const pid_t child = ::fork();
    if (child == 0) {
      std::freopen("/dev/null", "w", stdout);
      std::freopen("/dev/null", "w", stderr);
      ::execl(TALVENIK_LEAGUE, TALVENIK_LEAGUE, command.c_str(), dir_.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (delay.count() > 0) {
      std::this_thread::sleep_for(delay);
      ::kill(child, SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status);
  }

  // Everything the tool writes is whole.
  void expectWhole(int round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string scores = readFile("UTIL5.TB");
    ASSERT_EQ(1040u, scores.size());
    EXPECT_EQ(scores, puzzle::encodeScoreFile(puzzle::readScoreFile(scores, kKey), kKey));
    for (const char* bulletin : {"B1.ANS", "B2.TXT", "B3.TXT"}) {
      const std::string text = readFile(bulletin);
      if (text.empty()) continue;  // not yet written
      const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
      EXPECT_TRUE(text.ends_with("\r\n") && (lines == 23 || lines == 39)) << bulletin;
    }
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (!entry.is_regular_file()) continue;
      if (name.ends_with(".flo")) {
        const std::string flow = fileText(entry.path());
        EXPECT_TRUE(flow.empty() || flow.ends_with("\n")) << entry.path();
        std::istringstream lines(flow);
        for (std::string line; std::getline(lines, line);) {
          ASSERT_TRUE(line.starts_with("^")) << line;
          EXPECT_TRUE(league::decodeLeagueFile(fileText(line.substr(1)), nullptr)) << line;
        }
      } else if (name.ends_with(".TBL")) {
        EXPECT_TRUE(league::decodeLeagueFile(fileText(entry.path()), nullptr)) << entry.path();
      }
    }
  }
};

TEST_F(LeagueKillTest, KilledAtAnyMomentLeavesEveryFileWholeAndLosesNoTime) {
  std::mt19937 random(2027);
  std::set<int> sent;
  int killed = 0;
  // How long a whole run takes here, that the kills fall anywhere within
  // it: measured once, then stretched after each run a kill cut short and
  // shrunk after each one the tool finished, so that on a loaded machine,
  // where runs take longer, the kills still reach the ends of the runs.
  const auto start = std::chrono::steady_clock::now();
  run("send", std::chrono::microseconds(0));
  auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now() - start)
                   .count();
  for (int round = 1; round <= 60; ++round) {
    const int seconds = 100 + round;
    writeFile("in/" + std::string(league::leagueChecksum(std::to_string(round)) % 2 ? "A" : "B") +
                  std::to_string(1000000 + round) + ".TBL",
              leagueFile(seconds));
    sent.insert(seconds);
    // From before the tool has read anything to after it is done.
    const bool cut = run(round % 3 == 0 ? "send" : "import",
                         std::chrono::microseconds(random() % (whole + whole / 4) + 1));
    killed += cut;
    whole += cut ? whole / 10 : -whole / 10;
    expectWhole(round);
  }
  // The kills fell in the runs, not only before or after them.
  EXPECT_GT(killed, 10);
  EXPECT_LT(killed, 60);
  run("import", std::chrono::microseconds(0));
  expectWhole(0);
  // Every time that came is in the table (the best ten of them).
  const auto table = puzzle::readScoreFile(readFile("UTIL5.TB"), kKey).table;
  auto best = sent.begin();
  for (int slot = 0; slot < 10; ++slot, ++best) {
    EXPECT_EQ(puzzle::makeScoreRecord(*best, "Player " + std::to_string(*best), "Board A"),
              table[static_cast<size_t>(slot)]);
  }
  EXPECT_TRUE(fs::is_empty(dir_ / "in"));
  // The last run removed any flag a killed one left, every league file a
  // killed one made but did not name in a flow file, or began, and any flow
  // file it was rewriting.
  std::string named;
  for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
    if (entry.path().extension() == ".flo") named += fileText(entry.path());
  }
  for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().parent_path() == dir_ / "in" || !entry.is_regular_file()) continue;
    EXPECT_NE(".bsy", entry.path().extension()) << entry.path();
    EXPECT_EQ(std::string::npos, name.find(".TBL.~")) << entry.path();
    EXPECT_EQ(std::string::npos, name.find(".flo.~")) << entry.path();
    if (name.ends_with(".TBL")) {
      EXPECT_NE(std::string::npos, named.find(entry.path().string() + "\n")) << entry.path();
    }
  }
  EXPECT_FALSE(fs::exists(dir_ / "bad"));
}

}  // namespace
}  // namespace talvenik::tests
