// A league of three boards on one machine, carried by Debian's binkd: each
// board an installation with its own mailer on its own port, in a star
// with B the hub. Wins are published with the door's own publishing on the
// host; the mailers poll every second and run talvenik-league import on
// every league file they receive.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "installation/score_lock.h"
#include "league/league_file.h"
#include "platform/host_platform.h"
#include "platform/scratch_directory.h"
#include "platform/simulated_line.h"
#include "platform/simulated_platform.h"
#include "puzzle/score_file.h"
#include "puzzle/test_boards.h"
#include "session/closing_screen.h"
#include "session/door.h"
#include "session/door_run.h"
#include "session/publish_scores.h"
#include "session/return_to_board.h"
#include "session/terminal_saved_games.h"
#include "tests/league_boards.h"
#include "toolbox/file_layer.h"

namespace talvenik::tests {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
constexpr char kKey[] = "Tv8#kQ2mZ";

std::string fileText(const fs::path& path) { return leagueFileText(path); }

class LeagueBinkdTest : public ::testing::Test, public platform::ScratchDirectory {
 protected:
  void SetUp() override {
    if (!LeagueBoards::mailerInstalled()) GTEST_SKIP() << "binkd is not installed (scripts/setup)";
    const char* build = std::getenv("TALVENIK_BUILD_DIR");
    // The ports are chosen free, but another test may take one before its
    // mailer listens: then the league starts again on new ports.
    for (int attempt = 1;; ++attempt) {
      boards_ = std::make_unique<LeagueBoards>(dir_, build ? build : ".", TALVENIK_LEAGUE);
      std::string failed;
      for (const char* name : {"a", "b", "c"}) {
        if (failed.empty() && !boards_->startMailer(name)) failed = name;
      }
      if (failed.empty()) return;
      ASSERT_LT(attempt, 3) << "binkd of " << failed << ": "
                            << fileText(home(failed) / "binkd.log");
      boards_.reset();
    }
  }
  void TearDown() override { boards_.reset(); }

  fs::path home(const std::string& name) const { return boards_->home(name); }
  bool holds(const std::string& name, const std::string& record) {
    return boards_->holds(name, record);
  }
  std::vector<std::string> table(const std::string& name) { return boards_->table(name); }
  void publish(const std::string& name, const std::string& caller, int32_t seconds,
               const std::vector<std::string>& clientTable = {}) {
    EXPECT_EQ("", boards_->publish(name, caller, seconds, clientTable));
  }

  // A terminal caller's winning game on board name: the door's whole run on
  // the simulated platform over the board's installation. Enter at the
  // intro box, Enter to continue the caller's kept game (one move from
  // solved, 754 seconds played), Space, the solving arrow, a key after the
  // win and one at the closing screen. Returns the table's first record.
  std::string terminalWin(const std::string& name, const std::string& caller) {
    const fs::path h = home(name);
    std::string drop;
    for (const std::string& line :
         {std::string("COM2:"), std::string("19200"), std::string("8"), std::string("1"),
          std::string("38400"), std::string("Y"), std::string("Y"), std::string("Y"),
          std::string("Y"), caller, std::string("Town"), std::string("555"), std::string("555"),
          std::string("0"), std::string("1"), std::string("0"), std::string("60"),
          std::string("3600")}) {
      drop += line + "\r\n";
    }
    std::ofstream(h / "DOOR.SYS", std::ios::binary) << drop;
    platform::SimulatedPlatform platform;
    platform.setProgramPath((h / "talvenik").string());
    const auto peer = platform::SimulatedPeer::attach(platform);
    const fs::path previous = fs::current_path();
    fs::current_path(h);  // where the board writes DOOR.SYS
    {
      session::Door keeper(platform);
      keeper.programDir = h.string() + "/";
      keeper.drop.nodeTag = "001";
      EXPECT_TRUE(
          session::keepTerminalGame(keeper, caller, puzzle::oneMoveFromSolved(), 754, "FIG1.PUZ"));
    }
    constexpr platform::Micros kKeyGap = 30'000'000;
    platform::Micros at = 2'000'000;
    peer->deliverAt(at, "\r");
    for (const char* key : {"\r", " ", "\x1b[C", "\r", " "}) peer->deliverAt(at += kKeyGap, key);
    session::Door door(platform);
    try {
      session::runDoor(door);
      ADD_FAILURE() << "the session did not end";
    } catch (const session::SessionEnded& end) {
      EXPECT_EQ("Returning to " + boards_->board(name).boardName, end.message);
    }
    fs::current_path(previous);
    return door.scores.table.front();
  }

  // The closing screen a caller on board name sees now: rows 5 to 14.
  std::string closingScreenTables(const std::string& name) {
    platform::SimulatedPlatform platform;
    session::Door door(platform);
    door.programDir = home(name).string() + "/";
    door.drop.commSpec = "LOCAL";
    door.config.boardName = boards_->board(name).boardName;
    door.scores = puzzle::readScoreFile(fileText(home(name) / "UTIL5.TB"), kKey);
    platform.simulatedConsole().pushText(" ");
    session::showClosingScreen(door);
    std::string rows;
    const platform::VideoMemory& video = platform.console().video();
    for (int cell = 4 * 80; cell < 14 * 80; ++cell)
      rows += static_cast<char>(video.character(cell));
    return rows;
  }

  std::unique_ptr<LeagueBoards> boards_;
};

TEST_F(LeagueBinkdTest, TimesTravelTheStarBothWaysAndBadFilesAreRefused) {
  // A terminal caller's win on A reaches C through the hub.
  const std::string annOnA = terminalWin("a", "Ann Caller");
  ASSERT_NE(std::string::npos, annOnA.find("Ann Caller")) << annOnA;
  ASSERT_NE(std::string::npos, annOnA.find("Board A")) << annOnA;
  // The bulletins are written just after the score file.
  ASSERT_TRUE(eventually([&] {
    return holds("c", annOnA) &&
           fileText(home("c") / "B2.TXT").find(annOnA.substr(0, 50)) != std::string::npos;
  })) << fileText(home("b") / "binkd.log")
      << fileText(home("b") / "ERROR.LOG");
  EXPECT_NE(std::string::npos, closingScreenTables("c").find(annOnA));

  // A client caller's win on C (stored on another board, carried in the
  // client's table) reaches A.
  const std::string cidElsewhere = puzzle::makeScoreRecord(150, "Cid Client", "Far Away BBS");
  publish("c", "Cid Client", 0, {cidElsewhere});
  ASSERT_TRUE(eventually([&] { return holds("a", cidElsewhere); }))
      << fileText(home("b") / "ERROR.LOG");
  EXPECT_TRUE(holds("b", cidElsewhere));

  // Bad files through A's mailer to B: a replay of a file B imported, one
  // with a wrong checksum, one from a board outside the league, one whose
  // name holds a path (the mailer sends only its last part).
  const auto b = table("b");
  league::LeagueFile made{"PUZ", *league::parseFtnAddress("2:5020/100"), "2027-01-04 09:00:00", b};
  made.records[9] = puzzle::makeScoreRecord(1, "Replayed Rae", "Board A");
  std::sort(made.records.begin(), made.records.end());
  const std::string good = league::encodeLeagueFile(made);
  std::string wrong = good;
  wrong[wrong.find("Replayed")] = 'X';
  league::LeagueFile foreign = made;
  foreign.from = *league::parseFtnAddress("2:5020/999");
  // Files for B, named in A's flow file in one write, as the door adds a line.
  const auto queue = [&](const std::vector<std::pair<std::string, std::string>>& files) {
    ASSERT_TRUE(boards_->queueByHand("a", "b", files));
  };
  queue({{"0000AAA1.TBL", good}});
  ASSERT_TRUE(eventually([&] { return holds("b", made.records[0]); }))
      << fileText(home("b") / "ERROR.LOG");
  const std::vector<std::string> before = table("b");
  const size_t logBefore = fileText(home("b") / "ERROR.LOG").size();
  queue({{"0000AAA2.TBL", good},
         {"0000AAA3.TBL", wrong},
         {"0000AAA4.TBL", league::encodeLeagueFile(foreign)},
         {"..\\0000AAA5.TBL", "TALVENIK LEAGUE FILE 1\nleague: PUZ\n"}});
  const std::vector<std::string> reasons = {
      "0000AAA2.TBL moved to bad/: a replay of a file already imported",
      "0000AAA3.TBL moved to bad/: wrong checksum",
      "0000AAA4.TBL moved to bad/: from 2:5020/999, not a board of the league",
      "0000AAA5.TBL moved to bad/: cut short"};
  const auto logged = [&] { return fileText(home("b") / "ERROR.LOG").substr(logBefore); };
  EXPECT_TRUE(eventually([&] {
    return std::all_of(reasons.begin(), reasons.end(), [&](const std::string& why) {
      return logged().find("[LEAGUE] bad league file " + why) != std::string::npos;
    });
  })) << logged();
  EXPECT_EQ(before, table("b"));
  for (const char* name : {"0000AAA2.TBL", "0000AAA3.TBL", "0000AAA4.TBL", "0000AAA5.TBL"}) {
    EXPECT_TRUE(fs::exists(home("b") / "bad" / name)) << name;
  }
}

TEST_F(LeagueBinkdTest, AFileWaitsWhileTheHubsMailerIsStopped) {
  boards_->stopMailer("b");
  const std::string win = puzzle::makeScoreRecord(200, "Wanda Waiting", "Board A");
  publish("a", "Wanda Waiting", 200);
  // A's mailer tries, finds B down, and keeps the file.
  std::this_thread::sleep_for(3s);
  const std::string flow = fileText(home("a") / "out" / "139c00c8.flo");
  ASSERT_TRUE(flow.starts_with("^")) << flow;
  EXPECT_TRUE(fs::exists(flow.substr(1, flow.size() - 2)));
  EXPECT_FALSE(holds("b", win));
  ASSERT_TRUE(boards_->startMailer("b"));
  EXPECT_TRUE(eventually([&] { return holds("b", win) && holds("c", win); }))
      << fileText(home("a") / "binkd.log");
}

}  // namespace
}  // namespace talvenik::tests
