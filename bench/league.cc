// The league of boards, measured:
//  1. how long a win on board A takes to be in board C's table, through the
//     hub B, with three binkd mailers polling every second (the least
//     binkd's call-delay and rescan-delay take), ROUNDS wins one after
//     another;
//  2. how many league files one import takes in a second: FILES files from
//     one board, each with a new time, in one installation's inbound,
//     imported in runs of talvenik-league's size.
//
//   build/bench/league [ROUNDS [FILES]]    (from build/, or with TALVENIK_BUILD_DIR set)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "league/league_exchange.h"
#include "league/league_file.h"
#include "platform/host_platform.h"
#include "platform/scratch_directory.h"
#include "puzzle/score_file.h"
#include "tests/league_boards.h"

using namespace talvenik;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void winToTable(const std::string& build, int rounds) {
  if (!tests::LeagueBoards::mailerInstalled()) {
    std::printf("league: win to table: cannot run: no %s (scripts/setup installs binkd)\n",
                tests::kBinkd);
    return;
  }
  platform::ScratchDirectory root;
  tests::LeagueBoards boards(root.dir_, build, build + "/tools/talvenik-league");
  for (const char* name : {"a", "b", "c"}) {
    if (!boards.startMailer(name)) {
      std::printf("league: win to table: cannot run: binkd of %s did not start\n", name);
      return;
    }
  }
  std::vector<double> times;
  for (int round = 1; round <= rounds; ++round) {
    // Each win better than the last, so that it enters every table.
    const int32_t solving = 1000 - round;
    const std::string caller = "Racer " + std::to_string(round);
    const std::string record = puzzle::makeScoreRecord(solving, caller, "Board A");
    const auto start = Clock::now();
    boards.publish("a", caller, solving);
    if (!tests::eventually([&] { return boards.holds("c", record); }, std::chrono::seconds(60))) {
      std::printf("league: win to table: round %d did not arrive in 60 s\n", round);
      return;
    }
    times.push_back(seconds(Clock::now() - start));
  }
  std::sort(times.begin(), times.end());
  std::printf(
      "league: win on A to C's table via hub B (binkd, 1 s polls): %d wins, min %.2f s, median "
      "%.2f s, max %.2f s\n",
      rounds, times.front(), times[times.size() / 2], times.back());
}

void importRate(int files) {
  platform::ScratchDirectory root;
  const fs::path in = root.dir_ / "in";
  fs::create_directories(in);
  fs::create_directories(root.dir_ / "out");
  std::string templ;
  for (int i = 0; i < 23; ++i) templ += "|\r\n";
  for (const char* name : {"UTIL6.TB", "UTIL7.TB", "UTIL8.TB"}) root.writeFile(name, templ);
  root.writeFile("UTIL5.TB",
                 puzzle::encodeScoreFile(puzzle::freshScoreTables(), tests::kLeagueScoreKey));
  const league::LeagueConfig config =
      *league::parseLeagueConfig("league PUZ\naddress 2:5020/200\noutbound " + root.path("out") +
                                 "\ninbound " + in.string() + "\nboard 2:5020/100\n")
           .config;
  // Each file a new best time, so that every one changes the table.
  for (int n = 0; n < files; ++n) {
    league::LeagueFile file{"PUZ", *league::parseFtnAddress("2:5020/100"), "2027-01-04 08:00:00",
                            puzzle::freshScoreTables().table};
    file.records[9] = puzzle::makeScoreRecord(99 * 3600 - n, "Importer", "Board A");
    std::sort(file.records.begin(), file.records.end());
    char name[16];
    std::snprintf(name, sizeof name, "%08X.TBL", n);
    root.writeFile("in/" + std::string(name), league::encodeLeagueFile(file));
  }
  platform::HostPlatform host(root.path("talvenik"));
  toolbox::FileLayer layer(host.files());
  installation::DoorConfig door;
  door.boardName = "Board B";
  door.bulletinFiles = {root.path("B1"), root.path("B2"), root.path("B3")};
  const league::LeagueSite site{layer, host, root.dir_.string() + "/", door, tests::kLeagueScoreKey,
                                "001"};
  puzzle::ScoreTables tables = puzzle::freshScoreTables();
  int imported = 0, runs = 0;
  const auto start = Clock::now();
  while (!fs::is_empty(in)) {
    imported += league::exchangeWithLeague(site, config, tables, false).imported;
    ++runs;
  }
  const double took = seconds(Clock::now() - start);
  std::printf("league: import: %d league files in %d runs, %.3f s, %.0f files a second\n", imported,
              runs, took, imported / took);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const int files = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2000;
  const char* buildDir = std::getenv("TALVENIK_BUILD_DIR");
  const std::string build = fs::absolute(buildDir ? buildDir : ".").string();
  if (!fs::exists(build + "/tools/talvenik-league") || !fs::exists(build + "/UTIL3.TB")) {
    std::printf(
        "league: cannot run: no tools/talvenik-league or UTIL3.TB in %s (run it from build/)\n",
        build.c_str());
    return 0;
  }
  winToTable(build, rounds);
  importRate(files);
  return 0;
}
