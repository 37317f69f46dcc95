// A league of three boards on one machine, carried by Debian's binkd: each
// board an installation with its own mailer on its own port, in a star
// with B the hub. Wins are published with the door's own publishing on the
// host; the mailers poll every second and run talvenik-league import on
// every league file they receive.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "league/league_file.h"
#include "platform/host_platform.h"
#include "platform/scratch_directory.h"
#include "platform/simulated_platform.h"
#include "puzzle/score_file.h"
#include "session/closing_screen.h"
#include "session/door.h"
#include "session/publish_scores.h"
#include "session/return_to_board.h"

namespace talvenik::tests {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
constexpr char kKey[] = "Tv8#kQ2mZ";
constexpr char kBinkd[] = "/usr/sbin/binkd";

// A TCP port no one listens on now.
int freePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(s);
  return ntohs(address.sin_port);
}

std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool eventually(const std::function<bool()>& done, std::chrono::seconds limit = 30s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return done();
}

struct Board {
  std::string name;       // a, b, c
  std::string address;    // FTN
  std::string boardName;  // TALVENIK.CFG line 1
  int port = 0;
  pid_t mailer = -1;
};

class LeagueBinkdTest : public ::testing::Test, public platform::ScratchDirectory {
 protected:
  void SetUp() override {
    if (::access(kBinkd, X_OK) != 0) GTEST_SKIP() << "binkd is not installed (scripts/setup)";
    for (Board& board : boards_) board.port = freePort();
    for (Board& board : boards_) install(board);
    for (Board& board : boards_) startMailer(board);
  }

  void TearDown() override {
    for (Board& board : boards_) stopMailer(board);
  }

  Board& board(const std::string& name) {
    for (Board& b : boards_) {
      if (b.name == name) return b;
    }
    throw std::logic_error("no board " + name);
  }
  fs::path home(const std::string& name) const { return dir_ / name; }
  // The links of the star: A-B and B-C, each with its own password.
  static bool linked(const Board& x, const Board& y) {
    return x.name != y.name && (x.name == "b" || y.name == "b");
  }
  static std::string password(const Board& x, const Board& y) {
    return "pw" + (x.name < y.name ? x.name + y.name : y.name + x.name);
  }

  void install(const Board& board) {
    const fs::path h = home(board.name);
    for (const char* sub : {"out", "in", "in-unprotected", "partial"})
      fs::create_directories(h / sub);
    const char* build = std::getenv("TALVENIK_BUILD_DIR");
    for (const auto& entry : fs::directory_iterator(build ? build : ".")) {
      const std::string name = entry.path().filename().string();
      if (entry.is_regular_file() && (name.starts_with("UTIL") || name.ends_with(".PUZ"))) {
        fs::copy_file(entry.path(), h / name);
      }
    }
    writeFile(board.name + "/UTIL5.TB", puzzle::encodeScoreFile(puzzle::freshScoreTables(), kKey));
    writeFile(board.name + "/TALVENIK.CFG",
              board.boardName + "\r\n\r\n\r\n0\r\n" + (h / "B1.ANS").string() + "\r\n" +
                  (h / "B2.TXT").string() + "\r\n" + (h / "B3.TXT").string() + "\r\n\r\n");
    std::string league = "# " + board.boardName + "\nleague PUZ\naddress " + board.address +
                         "\noutbound " + (h / "out").string() + "\ninbound " + (h / "in").string() +
                         "\n";
    std::string binkd = "domain fidonet " + (h / "out").string() + " 2\naddress " + board.address +
                        "@fidonet\nsysname \"" + board.boardName +
                        "\"\nsysop \"Sysop\"\nlocation \"Test\"\nnodeinfo 115200,TCP,BINKP\n"
                        "iport " +
                        std::to_string(board.port) + "\nlog " + (h / "binkd.log").string() +
                        "\nloglevel 4\nconlog 0\npid-file " + (h / "binkd.pid").string() +
                        "\ninbound " + (h / "in").string() + "\ninbound-nonsecure " +
                        (h / "in-unprotected").string() + "\ntemp-inbound " +
                        (h / "partial").string() +
                        "\nrescan-delay 1\ncall-delay 1\n"
                        "exec \"" TALVENIK_LEAGUE " import " +
                        h.string() + "\" *.tbl\n";
    for (const Board& other : boards_) {
      if (other.name == board.name) continue;
      const bool link = linked(board, other);
      league += "board " + other.address + (link ? " send\n" : "\n");
      if (link) {
        binkd += "node " + other.address + "@fidonet 127.0.0.1:" + std::to_string(other.port) +
                 " " + password(board, other) + "\n";
      }
    }
    writeFile(board.name + "/LEAGUE.CFG", league);
    writeFile(board.name + "/binkd.cfg", binkd);
  }

  void startMailer(Board& board) {
    const std::string config = (home(board.name) / "binkd.cfg").string();
    const std::string out = (home(board.name) / "binkd.out").string();
    board.mailer = ::fork();
    if (board.mailer == 0) {
      std::freopen(out.c_str(), "a", stdout);
      std::freopen(out.c_str(), "a", stderr);
      ::execl(kBinkd, kBinkd, config.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Up once it listens.
    ASSERT_TRUE(eventually(
        [&] {
          const int s = ::socket(AF_INET, SOCK_STREAM, 0);
          sockaddr_in address{};
          address.sin_family = AF_INET;
          address.sin_port = htons(static_cast<uint16_t>(board.port));
          address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
          const bool up = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
          ::close(s);
          return up;
        },
        10s))
        << "binkd of " << board.name << " did not start: " << fileText(out);
  }

  void stopMailer(Board& board) {
    if (board.mailer <= 0) return;
    ::kill(board.mailer, SIGTERM);
    ::waitpid(board.mailer, nullptr, 0);
    board.mailer = -1;
    // Its session children end with it; their busy flags may stay.
    std::this_thread::sleep_for(200ms);
  }

  // The door's publishing on the host after a game: a win in seconds, or
  // a quit after a client's table came in (clientTable).
  void publish(const std::string& name, const std::string& caller, int32_t seconds,
               const std::vector<std::string>& clientTable = {}) {
    platform::HostPlatform host((home(name) / "talvenik").string());
    session::Door door(host);
    door.programDir = home(name).string() + "/";
    door.drop.commSpec = "LOCAL";
    door.drop.nodeTag = "001";
    door.drop.callerName = caller;
    door.config.boardName = board(name).boardName;
    door.config.bulletinFiles = {(home(name) / "B1.ANS").string(), (home(name) / "B2.TXT").string(),
                                 (home(name) / "B3.TXT").string()};
    door.scores = puzzle::readScoreFile(fileText(home(name) / "UTIL5.TB"), kKey);
    try {
      if (clientTable.empty()) {
        session::publishScores(door, session::WonIn{seconds});
      } else {
        puzzle::mergeRecords(door.scores.table, clientTable);
        session::publishScores(door);
      }
    } catch (const session::SessionEnded& end) {
      FAIL() << "publishing ended the session: " << end.message;
    }
  }

  std::vector<std::string> table(const std::string& name) {
    return puzzle::readScoreFile(fileText(home(name) / "UTIL5.TB"), kKey).table;
  }
  bool holds(const std::string& name, const std::string& record) {
    const auto t = table(name);
    return std::find(t.begin(), t.end(), record) != t.end();
  }

  // The closing screen a caller on board name sees now: rows 5 to 14.
  std::string closingScreenTables(const std::string& name) {
    platform::SimulatedPlatform platform;
    session::Door door(platform);
    door.programDir = home(name).string() + "/";
    door.drop.commSpec = "LOCAL";
    door.config.boardName = board(name).boardName;
    door.scores = puzzle::readScoreFile(fileText(home(name) / "UTIL5.TB"), kKey);
    platform.simulatedConsole().pushText(" ");
    session::showClosingScreen(door);
    std::string rows;
    const platform::VideoMemory& video = platform.console().video();
    for (int cell = 4 * 80; cell < 14 * 80; ++cell)
      rows += static_cast<char>(video.character(cell));
    return rows;
  }

  std::vector<Board> boards_ = {{"a", "2:5020/100", "Board A"},
                                {"b", "2:5020/200", "Board B Hub"},
                                {"c", "2:5020/300", "Board C"}};
};

TEST_F(LeagueBinkdTest, TimesTravelTheStarBothWaysAndBadFilesAreRefused) {
  // A terminal caller's win on A reaches C through the hub.
  const std::string annOnA = puzzle::makeScoreRecord(192, "Ann Caller", "Board A");
  publish("a", "Ann Caller", 192);
  ASSERT_TRUE(eventually([&] { return holds("c", annOnA); }))
      << fileText(home("b") / "binkd.log") << fileText(home("b") / "ERROR.LOG");
  EXPECT_NE(std::string::npos, closingScreenTables("c").find(annOnA));
  EXPECT_NE(std::string::npos, fileText(home("c") / "B2.TXT").find(annOnA.substr(0, 50)));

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
  const fs::path out = home("a") / "out";
  const auto queue = [&](const std::string& name, const std::string& bytes) {
    writeFile("a/out/" + name, bytes);
    std::ofstream(out / "139c00c8.flo", std::ios::app) << "^" << (out / name).string() << "\n";
  };
  queue("0000AAA1.TBL", good);
  ASSERT_TRUE(eventually([&] { return holds("b", made.records[0]); }));
  const std::vector<std::string> before = table("b");
  const std::string logBefore = fileText(home("b") / "ERROR.LOG");
  queue("0000AAA2.TBL", good);
  queue("0000AAA3.TBL", wrong);
  queue("0000AAA4.TBL", league::encodeLeagueFile(foreign));
  queue("..\\0000AAA5.TBL", "TALVENIK LEAGUE FILE 1\nleague: PUZ\n");
  ASSERT_TRUE(eventually([&] {
    return fs::exists(home("b") / "bad" / "0000AAA5.TBL") &&
           fs::exists(home("b") / "bad" / "0000AAA4.TBL") &&
           fs::exists(home("b") / "bad" / "0000AAA3.TBL") &&
           fs::exists(home("b") / "bad" / "0000AAA2.TBL");
  })) << fileText(home("b") / "ERROR.LOG");
  EXPECT_EQ(before, table("b"));
  const std::string logged = fileText(home("b") / "ERROR.LOG").substr(logBefore.size());
  for (const char* why : {"0000AAA2.TBL moved to bad/: a replay of a file already imported",
                          "0000AAA3.TBL moved to bad/: wrong checksum",
                          "0000AAA4.TBL moved to bad/: from 2:5020/999, not a board of the league",
                          "0000AAA5.TBL moved to bad/: cut short"}) {
    EXPECT_NE(std::string::npos, logged.find(why)) << why << "\n" << logged;
  }
}

TEST_F(LeagueBinkdTest, AFileWaitsWhileTheHubsMailerIsStopped) {
  stopMailer(board("b"));
  const std::string win = puzzle::makeScoreRecord(200, "Wanda Waiting", "Board A");
  publish("a", "Wanda Waiting", 200);
  // A's mailer tries, finds B down, and keeps the file.
  std::this_thread::sleep_for(3s);
  const std::string flow = fileText(home("a") / "out" / "139c00c8.flo");
  ASSERT_TRUE(flow.starts_with("^")) << flow;
  EXPECT_TRUE(fs::exists(flow.substr(1, flow.size() - 2)));
  EXPECT_FALSE(holds("b", win));
  startMailer(board("b"));
  EXPECT_TRUE(eventually([&] { return holds("b", win) && holds("c", win); }))
      << fileText(home("a") / "binkd.log");
}

}  // namespace
}  // namespace talvenik::tests
