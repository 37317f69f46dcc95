#include "league/league_exchange.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "league/league_file.h"
#include "league/league_state.h"
#include "league/league_status.h"
#include "league/outbound.h"
#include "platform/faulty_file_system.h"
#include "platform/file_system_posix.h"
#include "platform/scratch_directory.h"
#include "platform/simulated_platform.h"

namespace talvenik::league {
namespace {

namespace fs = std::filesystem;
constexpr char kKey[] = "Tv8#kQ2mZ";

// Three installations of a league in a star, B the hub, each with its own
// outbound and inbound; mail() does what the mailers would.
class LeagueExchangeTest : public ::testing::Test {
 protected:
  struct Board {
    std::string name;     // a, b or c
    std::string address;  // its FTN address
    std::string boardName;
  };

  void SetUp() override {
    for (const Board& board : boards_) {
      const fs::path home = root_.dir_ / board.name;
      fs::create_directories(home / "out");
      fs::create_directories(home / "in");
      write(board.name, "TALVENIK.CFG",
            board.boardName + "\r\nSysop\r\n\r\n0\r\n" + (home / "B1.ANS").string() + "\r\n" +
                (home / "B2.TXT").string() + "\r\n" + (home / "B3.TXT").string() + "\r\n\r\n");
      write(board.name, "UTIL5.TB", puzzle::encodeScoreFile(puzzle::freshScoreTables(), kKey));
      std::string templateText;
      for (int i = 0; i < 23; ++i) templateText += "|\r\n";
      for (const char* name : {"UTIL6.TB", "UTIL7.TB", "UTIL8.TB"}) {
        write(board.name, name, templateText);
      }
      std::string league = "league PUZ\naddress " + board.address + "\noutbound " +
                           (home / "out").string() + "\ninbound " + (home / "in").string() + "\n";
      for (const Board& other : boards_) {
        if (other.name == board.name) continue;
        // The star: A and C send to B, B to both; A and C know each other
        // only as boards of the league.
        league +=
            "board " + other.address + (board.name == "b" || other.name == "b" ? " send\n" : "\n");
      }
      write(board.name, "LEAGUE.CFG", league);
    }
  }

  fs::path home(const std::string& board) const { return root_.dir_ / board; }
  void write(const std::string& board, const std::string& name, const std::string& bytes) {
    root_.writeFile(board + "/" + name, bytes);
  }
  std::string read(const std::string& board, const std::string& name) const {
    return root_.readFile(board + "/" + name);
  }
  const Board& boardNamed(const std::string& name) const {
    for (const Board& board : boards_) {
      if (board.name == name) return board;
    }
    throw std::logic_error("no such board");
  }

  std::vector<std::string> table(const std::string& board) const {
    return puzzle::readScoreFile(read(board, "UTIL5.TB"), kKey).table;
  }

  // A win stored as publishing stores it, then the board's exchange.
  ExchangeReport win(const std::string& board, int32_t seconds, const std::string& caller) {
    puzzle::ScoreTables tables = puzzle::readScoreFile(read(board, "UTIL5.TB"), kKey);
    puzzle::insertScore(tables.table,
                        puzzle::makeScoreRecord(seconds, caller, boardNamed(board).boardName));
    write(board, "UTIL5.TB", puzzle::encodeScoreFile(tables, kKey));
    return exchange(board);
  }

  // One exchange of board's installation, on the disk files when given.
  // faulty, when given, is armed to fail its call failAt once the
  // configuration is read.
  ExchangeReport exchange(const std::string& board, bool sendAnyway = false,
                          platform::FaultyFileSystem* faulty = nullptr, int failAt = 0) {
    platform::SimulatedPlatform platform;
    if (faulty != nullptr) platform.setFileSystem(std::make_unique<Forward>(*faulty));
    toolbox::FileLayer layer(platform.files());
    installation::DoorConfig door;
    const std::string programDir = home(board).string() + "/";
    EXPECT_FALSE(installation::readConfigurationFile(layer, programDir, &door));
    const LeagueConfigRead config = readLeagueConfig(layer, programDir);
    EXPECT_TRUE(config.config);
    puzzle::ScoreTables tables = puzzle::readScoreFile(read(board, "UTIL5.TB"), kKey);
    if (faulty != nullptr) faulty->failCall(failAt, {platform::FileCondition::kShortWrite});
    const LeagueSite site{layer, platform, programDir, door, kKey, "001"};
    return exchangeWithLeague(site, *config.config, tables, sendAnyway);
  }

  // A FileSystem that forwards to one the test keeps.
  struct Forward : platform::FaultyFileSystem {
    explicit Forward(platform::FileSystem& target) : FaultyFileSystem(target) {}
  };

  // What the mailers do: every league file a board's flow files name goes
  // to the inbound of the board the flow file is for, and the lines go.
  int mail() {
    int moved = 0;
    for (const Board& from : boards_) {
      for (const Board& to : boards_) {
        const fs::path flow =
            flowFile((home(from.name) / "out").string(), 2, *parseFtnAddress(to.address));
        if (!fs::exists(flow)) continue;
        std::ifstream lines(flow);
        for (std::string line; std::getline(lines, line);) {
          const fs::path file = line.substr(1);
          fs::rename(file, home(to.name) / "in" / file.filename());
          ++moved;
        }
        fs::remove(flow);
      }
    }
    return moved;
  }

  std::vector<std::string> inbound(const std::string& board) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(home(board) / "in")) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  platform::ScratchDirectory root_;
  const std::vector<Board> boards_ = {{"a", "2:5020/100", "Board A"},
                                      {"b", "2:5020/200", "Board B"},
                                      {"c", "2:5020/300", "Board C"}};
};

TEST_F(LeagueExchangeTest, AWinOnOneBoardReachesTheOthersThroughTheHub) {
  const ExchangeReport sent = win("a", 192, "Ann Caller");
  EXPECT_EQ(std::vector<std::string>{"2:5020/200"}, sent.sentTo);
  EXPECT_EQ(1, mail());
  const ExchangeReport hub = exchange("b");
  EXPECT_EQ(1, hub.imported);
  EXPECT_EQ(1, hub.newTimes);
  EXPECT_EQ((std::vector<std::string>{"2:5020/100", "2:5020/300"}), hub.sentTo);
  EXPECT_TRUE(inbound("b").empty());  // deleted once the table held its times
  EXPECT_EQ(2, mail());
  // C's table changed, so C sends it on to B.
  EXPECT_EQ(std::vector<std::string>{"2:5020/200"}, exchange("c").sentTo);
  const std::string record = puzzle::makeScoreRecord(192, "Ann Caller", "Board A");
  EXPECT_EQ(record, table("c").front());
  EXPECT_NE(std::string::npos, read("c", "B2.TXT").find(record.substr(0, 40)));
  // A takes its own time back from B, B its own from C: no new time, so
  // nothing goes out again.
  const ExchangeReport back = exchange("a");
  EXPECT_EQ(1, back.imported);
  EXPECT_EQ(0, back.newTimes);
  EXPECT_TRUE(back.sentTo.empty());
  EXPECT_EQ(1, mail());
  EXPECT_TRUE(exchange("b").sentTo.empty());
  EXPECT_EQ(0, mail());
  EXPECT_EQ("", read("a", "ERROR.LOG") + read("b", "ERROR.LOG") + read("c", "ERROR.LOG"));
}

TEST_F(LeagueExchangeTest, FilesInAnyOrderLeaveTheSameTable) {
  win("a", 300, "Ann");
  win("c", 200, "Cid");
  win("b", 250, "Bea");
  mail();
  // Two copies of B's inbound, taken in name order and in the other order.
  const fs::path in = home("b") / "in";
  std::vector<std::string> names = inbound("b");
  ASSERT_EQ(2u, names.size());
  fs::create_directories(root_.dir_ / "held");
  fs::rename(in / names[0], root_.dir_ / "held" / names[0]);
  exchange("b");
  fs::rename(root_.dir_ / "held" / names[0], in / names[0]);
  exchange("b");
  const std::vector<std::string> oneOrder = table("b");
  EXPECT_EQ(puzzle::makeScoreRecord(200, "Cid", "Board C"), oneOrder[0]);
  EXPECT_EQ(puzzle::makeScoreRecord(250, "Bea", "Board B"), oneOrder[1]);
  EXPECT_EQ(puzzle::makeScoreRecord(300, "Ann", "Board A"), oneOrder[2]);
  // C, after B's merged table: the same three, whatever C held before.
  mail();
  exchange("c");
  exchange("a");
  EXPECT_EQ(oneOrder, table("c"));
  EXPECT_EQ(oneOrder, table("a"));
}

TEST_F(LeagueExchangeTest, HostileFilesChangeNothingAndAreLoggedOnce) {
  win("a", 192, "Ann");
  mail();
  const std::string good = inbound("b").front();
  const std::string bytes = read("b", "in/" + good);
  exchange("b");
  const std::vector<std::string> before = table("b");

  LeagueFile foreign{"PUZ", *parseFtnAddress("2:5020/999"), "2027-01-04 08:00:00",
                     puzzle::readScoreFile(read("a", "UTIL5.TB"), kKey).table};
  foreign.records[0] = puzzle::makeScoreRecord(1, "Mallory", "Elsewhere");
  LeagueFile otherLeague = foreign;
  otherLeague.league = "OTHER";
  otherLeague.from = *parseFtnAddress("2:5020/100");
  std::string wrongSum = bytes;
  wrongSum[wrongSum.find("Ann")] = 'M';
  write("b", "in/" + good, bytes);  // the same file again: a replay
  write("b", "in/0000000A.TBL", wrongSum);
  write("b", "in/0000000B.tbl", encodeLeagueFile(foreign));
  write("b", "in/0000000C.TBL", encodeLeagueFile(otherLeague));
  write("b", "in/..\\0000000D.TBL", bytes);
  fs::create_symlink(home("a") / "UTIL5.TB", home("b") / "in" / "0000000E.TBL");
  write("b", "in/00000001.PKT", "the mailer's");
  write("b", "in/NOTES.TBL", "another program's");

  const ExchangeReport report = exchange("b");
  EXPECT_EQ(0, report.imported);
  EXPECT_EQ(6, report.bad);
  EXPECT_EQ(before, table("b"));
  EXPECT_EQ((std::vector<std::string>{"00000001.PKT", "NOTES.TBL"}), inbound("b"));
  const std::string log = read("b", "ERROR.LOG");
  for (const std::string& reason : std::vector<std::string>{
           "0000000A.TBL moved to bad/: wrong checksum",
           "0000000B.tbl moved to bad/: from 2:5020/999, not a board of the league",
           "0000000C.TBL moved to bad/: from the league OTHER, not PUZ",
           "..\\0000000D.TBL moved to bad/: a path in its name",
           "0000000E.TBL moved to bad/: a link, not a file of the inbound",
           good + " moved to bad/: a replay of a file already imported"}) {
    EXPECT_NE(std::string::npos, log.find("[001]: [LEAGUE] bad league file " + reason)) << reason;
  }
  EXPECT_TRUE(fs::exists(home("b") / "bad" / "0000000A.TBL"));
  EXPECT_EQ(puzzle::encodeScoreFile(puzzle::readScoreFile(read("a", "UTIL5.TB"), kKey), kKey),
            read("a", "UTIL5.TB"));  // the link's target untouched
  // Never read again: the next run logs nothing more.
  exchange("b");
  EXPECT_EQ(log, read("b", "ERROR.LOG"));
}

TEST_F(LeagueExchangeTest, ABusyFlagLeavesTheTableForTheNextRun) {
  const std::string flag =
      busyFlag((home("a") / "out").string(), 2, *parseFtnAddress("2:5020/200"));
  root_.writeFile("a/out/139c00c8.bsy", "the mailer");
  ASSERT_EQ(flag, root_.path("a/out/139c00c8.bsy"));
  const ExchangeReport held = win("a", 192, "Ann");
  EXPECT_TRUE(held.sentTo.empty());
  EXPECT_EQ(std::vector<std::string>{"2:5020/200"}, held.waiting);
  EXPECT_EQ("the mailer", root_.readFile("a/out/139c00c8.bsy"));  // the mailer's flag kept
  EXPECT_EQ(0, mail());
  fs::remove(flag);
  EXPECT_EQ(std::vector<std::string>{"2:5020/200"}, exchange("a").sentTo);
  EXPECT_FALSE(fs::exists(flag));
  EXPECT_EQ(1, mail());
  // Sent once: an unchanged table is not sent again, but send sends anyway.
  EXPECT_TRUE(exchange("a").sentTo.empty());
  EXPECT_EQ(std::vector<std::string>{"2:5020/200"}, exchange("a", true).sentTo);
}

// A board that is down: each new table takes the place of the one that
// waited, in the flow file and on the disk, and the other lines stay.
TEST_F(LeagueExchangeTest, ANewTableTakesThePlaceOfOneStillWaiting) {
  win("a", 300, "Ann");
  const std::string flow = "a/out/139c00c8.flo";
  root_.writeFile(flow, root_.readFile(flow) + "^/var/spool/ftn/outb/0123abcd.pkt\n");
  win("a", 200, "Abe");
  win("a", 250, "Art");
  const std::string lines = root_.readFile(flow);
  EXPECT_TRUE(lines.starts_with("^/var/spool/ftn/outb/0123abcd.pkt\n^")) << lines;
  EXPECT_EQ(2, std::count(lines.begin(), lines.end(), '\n')) << lines;
  size_t tables = 0;
  for (const auto& entry : fs::directory_iterator(home("a") / "out")) {
    tables += entry.path().extension() == ".TBL";
  }
  EXPECT_EQ(1u, tables);
  // The one that goes holds all three times.
  fs::remove(home("a") / "out" / "0123abcd.pkt");
  root_.writeFile(flow, lines.substr(lines.find('\n') + 1));
  EXPECT_EQ(1, mail());
  exchange("b");
  const std::vector<std::string> hub = table("b");
  EXPECT_EQ(puzzle::makeScoreRecord(200, "Abe", "Board A"), hub[0]);
  EXPECT_EQ(puzzle::makeScoreRecord(250, "Art", "Board A"), hub[1]);
  EXPECT_EQ(puzzle::makeScoreRecord(300, "Ann", "Board A"), hub[2]);
}

// A flow file that is a link (planted in the mailer's shared outbound) is
// never written through, by a line added or by a table taking the place of
// one waiting: what it points at stays as it was, and the table waits.
TEST_F(LeagueExchangeTest, AFlowFileThatIsALinkIsNeverWrittenThrough) {
  const fs::path flow = home("a") / "out" / "139c00c8.flo";
  const std::string waiting = "^" + (home("a") / "out" / "0000AAA1.TBL").string() + "\n";
  int seconds = 300;
  for (const std::string& held : {std::string(), waiting}) {
    SCOPED_TRACE(held);
    write("a", "outside", held);
    fs::remove(flow);
    fs::create_symlink(home("a") / "outside", flow);
    const ExchangeReport report = win("a", --seconds, "Ann");
    EXPECT_EQ(held, read("a", "outside"));
    EXPECT_EQ(std::vector<std::string>{"2:5020/200"}, report.waiting);
    EXPECT_TRUE(fs::is_symlink(flow));
  }
}

// A flow file longer than the exchange reads may name a league file past
// what was read: that file waits for the mailer, it is not a stray.
TEST_F(LeagueExchangeTest, ALeagueFileNamedLateInALongFlowFileIsKept) {
  win("a", 192, "Ann");
  const std::string flow =
      flowFile((home("a") / "out").string(), 2, *parseFtnAddress("2:5020/200"));
  const std::string queued = root_.readFile("a/out/139c00c8.flo");
  std::string others;
  while (others.size() < 300000) others += "^/var/spool/ftn/outb/0123abcd.pkt\n";
  root_.writeFile("a/out/139c00c8.flo", others + queued);
  ASSERT_EQ(root_.path("a/out/139c00c8.flo"), flow);
  exchange("a");
  EXPECT_TRUE(fs::exists(queued.substr(1, queued.size() - 2))) << queued;
}

// A disk that fails at call n of an import, for every n: the score file
// holds the old table or the new, and the league file is either imported
// or still in the inbound, so that a later run loses no time.
TEST_F(LeagueExchangeTest, AFailingDiskAtAnyStepLosesNoTime) {
  win("a", 192, "Ann");
  mail();
  const std::string name = inbound("b").front();
  const std::string bytes = read("b", "in/" + name);
  const std::string oldTable = read("b", "UTIL5.TB");
  const std::string record = puzzle::makeScoreRecord(192, "Ann", "Board A");
  for (int n = 1;; ++n) {
    write("b", "UTIL5.TB", oldTable);
    write("b", "in/" + name, bytes);
    fs::remove(home("b") / "LEAGUE.DAT");
    fs::remove_all(home("b") / "out");
    fs::create_directories(home("b") / "out");
    auto disk = platform::newPosixFileSystem();
    platform::FaultyFileSystem faulty(*disk);
    exchange("b", false, &faulty, n);
    const std::vector<std::string> now = table("b");
    const bool imported = now.front() == record;
    EXPECT_TRUE(imported || read("b", "UTIL5.TB") == oldTable) << n;
    EXPECT_TRUE(imported || fs::exists(home("b") / "in" / name)) << n;
    if (!imported) {
      exchange("b");
      EXPECT_EQ(record, table("b").front()) << n;
    }
    if (!faulty.faulted()) break;
  }
}

// More good files in one run than the replay memory keeps, and a score
// file that cannot be written: none counts as imported, and all are taken
// in, none called a replay, once the disk writes again.
TEST_F(LeagueExchangeTest, ManyFilesThatWaitForTheScoreFileAreNotReplaysLater) {
  struct RefusingScoreFile : platform::FaultyFileSystem {
    explicit RefusingScoreFile(platform::FileSystem& target) : FaultyFileSystem(target) {}
    bool rename(const std::string& from, const std::string& to,
                platform::FileError* error) override {
      if (to.ends_with("/UTIL5.TB")) {
        if (error) error->condition = platform::FileCondition::kShortWrite;
        return false;
      }
      return FaultyFileSystem::rename(from, to, error);
    }
  };
  const size_t files = kRememberedFiles + 50;
  for (size_t i = 0; i < files; ++i) {
    char made[20], name[13];
    std::snprintf(made, sizeof made, "2027-01-04 08:%02zu:%02zu", i / 60, i % 60);
    std::snprintf(name, sizeof name, "%08zX.TBL", i + 1);
    std::vector<std::string> records = puzzle::freshScoreTables().table;
    records[0] = puzzle::makeScoreRecord(static_cast<int32_t>(100 + i), "Ann", "Board A");
    write("b", std::string("in/") + name,
          encodeLeagueFile({"PUZ", *parseFtnAddress("2:5020/100"), made, records}));
  }
  auto disk = platform::newPosixFileSystem();
  RefusingScoreFile refusing(*disk);
  EXPECT_EQ(0, exchange("b", false, &refusing).imported);
  EXPECT_EQ(files, inbound("b").size());
  const ExchangeReport later = exchange("b");
  EXPECT_EQ(static_cast<int>(files), later.imported);
  EXPECT_EQ(0, later.bad);
  EXPECT_EQ(puzzle::makeScoreRecord(100, "Ann", "Board A"), table("b").front());
}

}  // namespace
}  // namespace talvenik::league

namespace talvenik::league {
namespace {

TEST_F(LeagueExchangeTest, StatusSaysWhatWaitsWhereInPlainWords) {
  win("a", 192, "Ann");
  mail();
  write("b", "in/0000000A.TBL", "not a league file");
  exchange("b");  // imports A's file, refuses the other, queues for A and C
  root_.writeFile("b/out/139c0064.bsy", "4242\n");  // the mailer in a session with A
  auto files = platform::newPosixFileSystem();
  toolbox::FileLayer layer(*files);
  const LeagueConfigRead config = readLeagueConfig(layer, home("b").string() + "/");
  ASSERT_TRUE(config.config);
  const std::string status = leagueStatus(*files, home("b").string() + "/", *config.config);
  const std::string out = (home("b") / "out").string();
  const std::string in = (home("b") / "in").string();
  EXPECT_EQ(
      "League PUZ: this board is 2:5020/200\n"
      "2 other boards, this board sends its table to 2 of them\n"
      "Outbound: " +
          out +
          "\n"
          "Inbound: " +
          in +
          ", no league files waiting to be imported\n"
          "Board 2:5020/100: sent to, 1 league file waiting in the outbound (busy: the mailer "
          "is in a session with it)\n"
          "Board 2:5020/300: sent to, 1 league file waiting in the outbound\n",
      status.substr(0, status.find("Last import")));
  const std::string last = status.substr(status.find("Last import"));
  EXPECT_TRUE(last.starts_with("Last import: 2026-12-22 13:05:10, ")) << last;
  EXPECT_NE(std::string::npos,
            last.find(" from 2:5020/100 (made 2026-12-22 13:05:10), 1 new time\n"))
      << last;
  EXPECT_NE(std::string::npos,
            last.find("Last bad file: 2026-12-22 13:05:10, 0000000A.TBL: not a league file\n"))
      << last;
}

}  // namespace
}  // namespace talvenik::league
