/*
 * Checks publishing of the score tables by running the session's own calls on a simulated platform
 * and then reading back the files they leave: score file, bulletins, kept wins, log. A test lays
 * out templates and a score file, makes a Door with fresh tables, publishes, and compares bytes or
 * decoded tables. Trouble comes from file systems wrapped to refuse or fail calls, from a second
 * file layer that holds the lock file open, and from a client that does not answer. Two doors at
 * once are played by two Door objects, or by files an earlier one left, over one directory.
 */
#include "session/publish_scores.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "league/league_file.h"
#include "platform/faulty_file_system.h"
#include "platform/file_system_posix.h"
#include "platform/simulated_line.h"
#include "session/door_fixture.h"
#include "toolbox/file_layer.h"

namespace talvenik::session {
namespace {

// The tests encode and decode score files with this key, and the door does so with its protocol's
// scoreKey; the two must be equal, or the tables read back here would not match.
constexpr char kKey[] = "Tv8#kQ2mZ";

// The last line gets its line end too, so the result compares with a whole bulletin byte for byte.
std::string crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Gives every test the three templates and a readable score file, and turns the exception that
// ends a session into a string, so that a test can compare how a publish ended.
class PublishScoresTest : public DoorFixture {
 public:
  void SetUp() override {
    DoorFixture::SetUp();
    writeLines("UTIL6.TB", ansiTemplate());
    writeLines("UTIL7.TB", plainTemplate());
    writeLines("UTIL8.TB", plainTemplate());
    writeFile("UTIL5.TB", puzzle::encodeScoreFile(puzzle::freshScoreTables(), kKey));
  }

  static std::vector<std::string> ansiTemplate() {
    std::vector<std::string> lines;
    for (int i = 1; i <= 23; ++i) lines.push_back(i == 2 ? "" : "\x1b[1;34mA" + std::to_string(i));
    lines.push_back("line 24 is not read");
    return lines;
  }

  // Framed lines, trailing blanks to be dropped, one line that ends short.
  static std::vector<std::string> plainTemplate() {
    // 78 columns of frame and three blanks; the bulletin is expected to have 78.
    std::vector<std::string> lines(23, "|" + std::string(76, '-') + "|   ");
    // The fifth line takes the first row of the score table, so a row has to be written beyond the
    // end of its template line here.
    lines[4] = "| short";
    lines[0] = "";
    return lines;
  }

  // The Door is owned by door_, so a second call destroys the one before and leaves references to
  // it dangling; a test that needs two moves the first out. The tables start fresh rather than
  // read from disk, so another node's time can get into them only through the publish.
  Door& door(const std::string& board = "Test Board", bool remote = false) {
    door_ = std::make_unique<Door>(platform_);
    door_->programDir = dir_.string() + "/";
    door_->drop.nodeTag = "001";
    door_->drop.commSpec = remote ? "COM1:19200,N,8,1" : "LOCAL";
    door_->config.boardName = board;
    door_->config.bulletinFiles = {"B1.ANS", "B2.TXT", "B3.TXT"};
    door_->drop.callerName = "Ann Caller";
    door_->scores = puzzle::freshScoreTables();
    if (remote) door_->serial.openPort("COM1:19200,N,8,1,RB1024,RTS");
    return *door_;
  }

  // "returned", or how the session ended. A win is Ann Caller's in 192 seconds.
  std::string publish(Door& d, bool win = true) { return publishScores(d, WonIn{192}, win); }
  // The time is not used when win is false: that is the quit, which enters nothing. Exceptions
  // other than SessionEnded pass through and fail the test.
  std::string publishScores(Door& d, WonIn time, bool win = true) {
    try {
      if (win) {
        session::publishScores(d, time);
      } else {
        session::publishScores(d);
      }
      return "returned";
    } catch (const SessionEnded& end) {
      return end.message;
    }
  }
};

TEST_F(PublishScoresTest, ExactBulletins) {
  Door& d = door();
  ASSERT_EQ("returned", publish(d));

  const std::string cyan = "\x1b[0;1;36;44m";
  // 68 characters: the time (192 s is 3 * 60 + 12, so 00:03:12), five blanks, the name padded to
  // 30 and the board padded to 25.
  const std::string ann = "00:03:12     Ann Caller                    Test Board               ";
  // The filler entries of a fresh table, as wide as Ann's row. Her time takes rank 1 and moves
  // them down one, so rank i shows filler i - 1 and rank 10 shows Open09.
  auto open = [](int n) {
    return "99:99:99     Open" + std::string(n < 10 ? "0" : "") + std::to_string(n) +
           std::string(24, ' ') + "Brevak Lumis BBS         ";
  };
  std::vector<std::string> ansi = ansiTemplate();
  ansi.pop_back();
  // The ANSI bulletin leaves the template lines alone and appends rows that place themselves: to
  // row 5, then 7 columns right, which is column 8. Rank i lands on row i + 4, so rank 10 is on
  // row 14.
  ansi.push_back("\x1b[5H\x1b[7C" + cyan + ann);
  for (int i = 2; i <= 10; ++i) {
    ansi.push_back("\x1b[" + std::to_string(i + 4) + "H\x1b[7C" + cyan + open(i - 1));
  }
  // Each of the three fields goes back to the start of row 16 before it moves right, so its place
  // does not depend on the length of the one before. The name's move is (80 - 10) / 2 = 35.
  ansi.push_back(
      "\x1b[16H\x1b[9C\x1b[0;1;33;44m12-22-26\x1b[16H\x1b[35CTest Board\x1b[16H\x1b[69C13:05:10");
  // 34 characters: the time, one blank and the name padded to 25.
  const std::string annLocal = "00:03:12 Ann Caller               ";
  auto openLocal = [](int n) {
    return "99:99:99 Open" + std::string(n < 10 ? "0" : "") + std::to_string(n) +
           std::string(19, ' ');
  };
  // The local table stands in two columns of five, ranks 1 to 5 on the left and 6 to 10 on the
  // right. With Ann at rank 1, rank 6 is Open05; in the loop, i = 5 gives Open04 on the left and
  // Open09 on the right, on row 22.
  ansi.push_back("\x1b[18H\x1b[6C" + cyan + annLocal + "\x1b[18H\x1b[42C" + cyan + openLocal(5));
  for (int i = 2; i <= 5; ++i) {
    ansi.push_back("\x1b[" + std::to_string(i + 17) + "H\x1b[6C" + cyan + openLocal(i - 1) +
                   "\x1b[" + std::to_string(i + 17) + "H\x1b[42C" + cyan + openLocal(i + 4));
  }
  // The colour reset belongs to the last line, before its line end, so that the colours do not run
  // on into what the board shows next.
  ansi.back() += "\x1b[0m";
  EXPECT_EQ(crlf(ansi), readFile("B1.ANS"));

  const std::string frame = "|" + std::string(76, '-') + "|";
  std::vector<std::string> plain(23, frame);
  plain[0] = "";
  plain[4] = "| shor" + ann;  // padded out to the field's end
  // In the plain bulletin a row overwrites columns 7 to 74 of its template line and the frame
  // stays on both sides. The index counts from 0: rank 2 is plain[5], the sixth line.
  for (int i = 2; i <= 10; ++i) plain[i + 3] = "|-----" + open(i - 1) + "---|";
  // The board's name from column (80 - 10) div 2 = 35.
  plain[15] = "|--------12-22-26" + std::string(17, '-') + "Test Board" + std::string(25, '-') +
              "13:05:10|";
  plain[17] = "|----" + annLocal + "--" + openLocal(5) + "--|";
  for (int i = 2; i <= 5; ++i)
    plain[i + 16] = "|----" + openLocal(i - 1) + "--" + openLocal(i + 4) + "--|";
  EXPECT_EQ(crlf(plain), readFile("B2.TXT"));
  EXPECT_EQ(crlf(plain), readFile("B3.TXT"));

  // What was stored must be what the door still holds in memory.
  EXPECT_EQ(d.scores.table, puzzle::readScoreFile(readFile("UTIL5.TB"), kKey).table);
  EXPECT_EQ(d.scores.localTable, puzzle::readScoreFile(readFile("UTIL5.TB"), kKey).localTable);
}

// The name is centred by (80 - length) / 2, which reaches zero or less for long names; both kinds
// of bulletin must then start it at the first column.
TEST_F(PublishScoresTest, LongBoardNamesStartAtTheFirstColumn) {
  struct Case {
    int length;
    std::string ansiMove;
    int plainColumn;
  };
  // Length 78 gives a move of 1, 79 gives 0 by integer division, 90 would go below zero, and 30
  // gives 25. At zero the move has to be left out altogether, because terminals take a cursor move
  // of 0 as a move of 1. The plain bulletin's column does not go below 1.
  const Case cases[] = {
      {78, "\x1b[1C", 1}, {79, "", 1}, {80, "", 1}, {90, "", 1}, {30, "\x1b[25C", 25}};
  for (const Case& c : cases) {
    const std::string board(c.length, 'b');
    ASSERT_EQ("returned", publish(door(board)));
    const std::string ansi = readFile("B1.ANS");
    EXPECT_NE(std::string::npos, ansi.find("12-22-26\x1b[16H" + c.ansiMove + board + "\x1b[16H"))
        << c.length;
    EXPECT_EQ(std::string::npos, ansi.find("\x1b[0C")) << c.length;
    const std::string plain = readFile("B2.TXT");
    // Steps over 15 line ends, two bytes each, to the offset at which the sixteenth line begins.
    const size_t line16 = [&] {
      size_t at = 0;
      for (int i = 0; i < 15; ++i) at = plain.find("\r\n", at) + 2;
      return at;
    }();
    // Eight characters are enough and stay clear of the date, which starts at column 10 of the
    // same line and may share columns with a long name.
    EXPECT_EQ(board.substr(0, 8), plain.substr(line16 + c.plainColumn - 1, 8)) << c.length;
  }
}

// A board in a league: publishing a win takes in what the mailer brought
// and queues the merged table for the hub; without LEAGUE.CFG no league
// file is touched.
TEST_F(PublishScoresTest, ABoardInALeagueExchangesTablesWhenItPublishes) {
  std::filesystem::create_directory(dir_ / "out");
  std::filesystem::create_directory(dir_ / "in");
  league::LeagueFile hub{"PUZ", *league::parseFtnAddress("2:5020/200"), "2027-01-04 07:00:00",
                         puzzle::freshScoreTables().table};
  hub.records[0] = puzzle::makeScoreRecord(100, "Bea", "Hub Board");
  std::sort(hub.records.begin(), hub.records.end());
  writeFile("in/0000BEEF.TBL", league::encodeLeagueFile(hub));
  // The run without LEAGUE.CFG comes first, with the hub's file already waiting, so that an
  // exchange that ignored the missing configuration would show by taking it.
  ASSERT_EQ("returned", publish(door()));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "LEAGUE.DAT"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "in/0000BEEF.TBL"));

  writeFile("LEAGUE.CFG", "league PUZ\naddress 2:5020/100\noutbound " + (dir_ / "out").string() +
                              "\ninbound " + (dir_ / "in").string() + "\nboard 2:5020/200 send\n");
  ASSERT_EQ("returned", publish(door()));
  const auto tables = puzzle::readScoreFile(readFile("UTIL5.TB"), kKey);
  // The hub's 100 seconds rank before Ann's 192, which shows that the league's records went into
  // the stored score file and not just into memory.
  EXPECT_EQ(hub.records[0], tables.table[0]);
  EXPECT_EQ(puzzle::makeScoreRecord(192, "Ann Caller", "Test Board"), tables.table[1]);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "in/0000BEEF.TBL"));
  // The flow file is named after the receiving address in hex, four digits each for net and node:
  // 5020 is 139c and 200 is 00c8.
  const std::string flow = readFile("out/139c00c8.flo");
  // In such a flow file "^" asks the mailer to delete the file once it is sent. The path is cut
  // out below by dropping this sign and the closing newline.
  ASSERT_TRUE(flow.starts_with("^" + (dir_ / "out").string() + "/")) << flow;
  // The line is "^" and the league file's absolute path.
  const auto sent = league::decodeLeagueFile(readFile(flow.substr(1, flow.size() - 2)), nullptr);
  ASSERT_TRUE(sent);
  EXPECT_EQ(tables.table, sent->records);
  EXPECT_EQ("", readFile("ERROR.LOG"));
}

TEST_F(PublishScoresTest, OtherNodesTimesAreMergedFromDisk) {
  puzzle::ScoreTables other = puzzle::freshScoreTables();
  puzzle::insertScore(other.table, puzzle::makeScoreRecord(100, "Bob", "Test Board"));
  puzzle::insertScore(other.localTable, puzzle::makeLocalScoreRecord(100, "Bob"));
  writeFile("UTIL5.TB", puzzle::encodeScoreFile(other, kKey));
  Door& d = door();
  // This node's tables hold a time of its own, read at its start-up.
  puzzle::insertScore(d.scores.table, puzzle::makeScoreRecord(192, "Ann Caller", "Test Board"));
  puzzle::insertScore(d.scores.localTable, puzzle::makeLocalScoreRecord(192, "Ann Caller"));
  // Published as a quit, so no time is entered on the way: both names in the stored tables can
  // come only from merging disk and memory.
  ASSERT_EQ("returned", publish(d, false));
  const puzzle::ScoreTables disk = puzzle::readScoreFile(readFile("UTIL5.TB"), kKey);
  EXPECT_EQ(puzzle::makeScoreRecord(100, "Bob", "Test Board"), disk.table[0]);
  EXPECT_EQ(puzzle::makeScoreRecord(192, "Ann Caller", "Test Board"), disk.table[1]);
  EXPECT_EQ(puzzle::makeLocalScoreRecord(100, "Bob"), disk.localTable[0]);
  EXPECT_EQ(disk.table, d.scores.table);  // the closing screen shows them too
  EXPECT_NE(std::string::npos, readFile("B2.TXT").find("Bob"));
}

TEST_F(PublishScoresTest, DamagedOrMissingScoreFileIsNoFailure) {
  // An empty file, one far too short, one of full size (1040 bytes) with meaningless content, and
  // a good one cut off part-way. None may stop the publish or push Ann off the first rank.
  const std::string cases[] = {
      "", "short", std::string(1040, 'x'),
      puzzle::encodeScoreFile(puzzle::freshScoreTables(), kKey).substr(0, 500)};
  for (const std::string& bytes : cases) {
    writeFile("UTIL5.TB", bytes);
    Door& d = door();
    ASSERT_EQ("returned", publish(d));
    EXPECT_EQ(puzzle::makeScoreRecord(192, "Ann Caller", "Test Board"),
              puzzle::readScoreFile(readFile("UTIL5.TB"), kKey).table[0]);
  }
  // A file that is not there is a case apart from an empty one: the publish has to create it at
  // its full size.
  std::filesystem::remove(dir_ / "UTIL5.TB");
  ASSERT_EQ("returned", publish(door()));
  EXPECT_EQ(1040u, readFile("UTIL5.TB").size());
}

// The score file is written before the bulletins, so a bulletin that cannot be written ends the
// session but does not cost the caller the time.
TEST_F(PublishScoresTest, TheTimeIsStoredBeforeABulletinFails) {
  Door& d = door();
  d.config.bulletinFiles[1] = (dir_ / "no such dir" / "B2.TXT").string();
  EXPECT_EQ("Returning to Test Board", publish(d));
  EXPECT_EQ(puzzle::makeScoreRecord(192, "Ann Caller", "Test Board"),
            puzzle::readScoreFile(readFile("UTIL5.TB"), kKey).table[0]);
  EXPECT_NE(std::string::npos, readFile("ERROR.LOG").find("[" + d.config.bulletinFiles[1]));
}

// A node directory the door's user may not write refuses the bulletin's new
// file: the log gives that reason, not a full directory.
TEST_F(PublishScoresTest, ABulletinDirectoryThatRefusesNewFilesIsLoggedAsAccessDenied) {
  std::filesystem::create_directory(dir_ / "node");
  // The host's answer to a create in a directory without write permission.
  class RefusingDirectory : public platform::FaultyFileSystem {
   public:
    // All calls go on to the real file system except the two that create files. Both are
    // overridden, so the refusal holds whichever one the writer uses.
    explicit RefusingDirectory(std::string directory)
        : FaultyFileSystem(platform::newPosixFileSystem()), directory_(std::move(directory)) {}
    int create(const std::string& path, platform::FileError* error) override {
      if (refuses(path, error)) return -1;
      return FaultyFileSystem::create(path, error);
    }
    int createExclusively(const std::string& path, platform::FileError* error) override {
      if (refuses(path, error)) return -1;
      return FaultyFileSystem::createExclusively(path, error);
    }

   private:
    // Compares path prefixes as text, so the directory must be spelled as the door spells the
    // bulletin's path. The error is set only on a refusal; otherwise the real call reports its
    // own.
    bool refuses(const std::string& path, platform::FileError* error) const {
      if (!path.starts_with(directory_)) return false;
      *error = {platform::FileCondition::kAccessDenied};
      return true;
    }

    std::string directory_;
  };
  platform_.setFileSystem(std::make_unique<RefusingDirectory>((dir_ / "node").string()));
  Door& d = door();
  d.config.bulletinFiles[1] = (dir_ / "node" / "B2.TXT").string();
  EXPECT_EQ("Returning to Test Board", publish(d));
  EXPECT_NE(std::string::npos,
            readFile("ERROR.LOG").find("[" + d.config.bulletinFiles[1] + " ] Access denied"))
      << readFile("ERROR.LOG");
}

// Call n of a publish fails (a full disk), or the door is killed there: no
// call from n on reaches the disk. For n = 1, 2, ... until the publish
// makes fewer calls: every file is whole, old or new; the score file holds
// the time another node stored; a failure is logged, on standard error
// when the log cannot take it; and after a kill the next publish leaves no
// temporary file behind.
TEST_F(PublishScoresTest, AFailureOrAKillAtAnyCallLeavesEveryFileOldOrNew) {
  // The platform takes ownership, so a reference is kept to arm and heal the faults while the door
  // uses the file system.
  auto owned = std::make_unique<platform::FaultyFileSystem>(platform::newPosixFileSystem());
  platform::FaultyFileSystem& faulty = *owned;
  platform_.setFileSystem(std::move(owned));
  const std::vector<std::string> names = {"UTIL5.TB", "B1.ANS", "B2.TXT", "B3.TXT"};
  puzzle::ScoreTables other = puzzle::freshScoreTables();
  puzzle::insertScore(other.table, puzzle::makeScoreRecord(100, "Bob", "Test Board"));
  const std::string bob = puzzle::makeScoreRecord(100, "Bob", "Test Board");
  std::map<std::string, std::string> old = {{"UTIL5.TB", puzzle::encodeScoreFile(other, kKey)},
                                            {"B1.ANS", "old ansi\r\n"},
                                            {"B2.TXT", "old plain\r\n"},
                                            {"B3.TXT", "old other\r\n"}};
  // Puts the files back as they were before each trial, since the trial before may have left new
  // ones, temporaries or a log.
  auto arrange = [&] {
    removeTemporariesAndLog();
    for (const auto& [name, bytes] : old) writeFile(name, bytes);
  };
  auto leftovers = [&] {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      count += entry.path().filename().string().find(".~") != std::string::npos;
    }
    return count;
  };
  // One publish without faults gives the bytes that count as new. Later trials are compared with
  // them exactly, the bulletins' date and time included.
  arrange();
  ASSERT_EQ("returned", publish(door()));
  std::map<std::string, std::string> fresh;
  for (const std::string& name : names) fresh[name] = readFile(name);

  // With kOnce a single call fails and the door can go on to log it; with kFromThenOn nothing
  // works after it, which for the disk is the same as the process being gone.
  const std::pair<const char*, platform::FaultyFileSystem::Persistence> modes[] = {
      {"fails", platform::FaultyFileSystem::Persistence::kOnce},
      {"killed", platform::FaultyFileSystem::Persistence::kFromThenOn}};
  for (const auto& [mode, persistence] : modes) {
    // Has no upper bound of its own: it stops at the first n that the publish does not reach, when
    // each of its calls has had its turn to fail.
    for (int n = 1;; ++n) {
      arrange();
      Door& d = door();
      // Standard error keeps growing over the trials, so only what is added after this point
      // counts for this one.
      const size_t errorsBefore = platform_.standardError().size();
      faulty.failCall(n, {platform::FileCondition::kShortWrite}, persistence);
      const std::string end = publish(d);
      const bool faulted = faulty.faulted();
      // The file system must work again before the checks and the follow-up publish; whether the
      // fault struck has been noted just above.
      faulty.heal();
      for (const std::string& name : names) {
        const std::string now = readFile(name);
        EXPECT_TRUE(now == old[name] || now == fresh[name])
            << mode << " at call " << n << ": " << name << " holds " << now.size();
      }
      // Bob's time is in the old score file and in the new one, so it must be there wherever the
      // fault struck. His 100 seconds stay ahead of Ann's 192.
      const puzzle::ScoreTables disk = puzzle::readScoreFile(readFile("UTIL5.TB"), kKey);
      EXPECT_EQ(bob, disk.table[0]) << mode << " at call " << n;
      // A publish may return normally although a call failed, but then every file must be the new
      // one; a half-finished result may not pass for success.
      if (end == "returned") {
        for (const std::string& name : names) EXPECT_EQ(fresh[name], readFile(name)) << n;
      } else {
        EXPECT_EQ("Returning to Test Board", end);
        EXPECT_TRUE(readFile("ERROR.LOG").ends_with("\r\n") ||
                    platform_.standardError().size() > errorsBefore)
            << mode << " at call " << n << ": the failure is nowhere";
        EXPECT_FALSE(std::filesystem::exists(dir_ / "ERROR.LOG") && readFile("ERROR.LOG").empty())
            << mode << " at call " << n << ": an empty ERROR.LOG";
      }
      if (persistence == platform::FaultyFileSystem::Persistence::kFromThenOn) {
        // The next door enters the same win again, and the killed one may already have stored it.
        // Equality with the fresh files therefore also shows that an identical record is not
        // listed twice.
        ASSERT_EQ("returned", publish(door())) << n;
        EXPECT_EQ(0, leftovers()) << "temporary files after a kill at call " << n;
        for (const std::string& name : names) EXPECT_EQ(fresh[name], readFile(name)) << n;
      }
      if (!faulted) break;
    }
  }
}

TEST_F(PublishScoresTest, AFailedRemotePublishIsLoggedAndStillSendsTheScoreFile) {
  auto peer = platform::SimulatedPeer::attach(platform_);
  Door& d = door("Test Board", true);
  d.config.bulletinFiles[0] = (dir_ / "no such dir" / "B1.ANS").string();
  // The client never answers the announcement: that is logged too.
  EXPECT_EQ("Returning to Test Board", publish(d, true));
  // Position 0 means that the text sent begins with the announcement; a miss would give npos.
  EXPECT_EQ(0u, peer->sentText().find("send"));
  EXPECT_NE(std::string::npos, readFile("ERROR.LOG").find("[Error sending UTIL5.TB: no answer]"));
  EXPECT_NE(std::string::npos, readFile("ERROR.LOG").find("[" + d.config.bulletinFiles[0]));
}

TEST_F(PublishScoresTest, TemplateFailuresNameTheTemplate) {
  struct Case {
    std::string name;
    std::string content;  // empty: missing
    std::string logged;
  };
  // A missing template, one with 22 of its 23 lines, and one whose first line is over the length
  // limit at 111 bytes.
  const Case cases[] = {
      {"UTIL7.TB", "", "[UTIL7.TB ] File not found"},
      {"UTIL6.TB", crlf(std::vector<std::string>(22, "x")), "[UTIL6.TB ] Input past end"},
      {"UTIL8.TB", crlf({std::string(111, 'x')}), "[UTIL8.TB ]"},
  };
  for (const Case& c : cases) {
    // The case before left one template broken, so all three are written anew; the log is removed
    // so that the search below finds only this case's entry.
    writeLines("UTIL6.TB", ansiTemplate());
    writeLines("UTIL7.TB", plainTemplate());
    writeLines("UTIL8.TB", plainTemplate());
    std::filesystem::remove(dir_ / "ERROR.LOG");
    std::filesystem::remove(dir_ / c.name);
    if (!c.content.empty()) writeFile(c.name, c.content);
    EXPECT_EQ("Returning to Test Board", publish(door())) << c.name;
    EXPECT_NE(std::string::npos, readFile("ERROR.LOG").find(c.logged)) << readFile("ERROR.LOG");
  }
}

// A file renamed onto the link's own path would replace the link, and the board's real file would
// keep its old text. The new file has to go to the link's target and take over its mode.
TEST_F(PublishScoresTest, BulletinIsRewrittenThroughItsSymlinkKeepingItsMode) {
  std::filesystem::create_directory(dir_ / "board");
  writeFile("board/scores.txt", "old text");
  ::chmod(path("board/scores.txt").c_str(), 0640);
  std::filesystem::create_symlink(dir_ / "board" / "scores.txt", dir_ / "B2.TXT");
  ASSERT_EQ("returned", publish(door()));
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "B2.TXT"));
  EXPECT_NE(std::string::npos, readFile("board/scores.txt").find("Ann Caller"));
  struct stat st;
  ASSERT_EQ(0, ::stat(path("board/scores.txt").c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 0777);
}

TEST_F(PublishScoresTest, LockHeldTooLongIsLogged) {
  toolbox::FileLayer other(platform_.files());
  // A second file layer stands in for another door: while it has the lock file open, the publish
  // cannot take the lock.
  const int handle = other.openOrCreateFile(path(installation::kScoreLockFile), 2, 1);
  ASSERT_FALSE(other.fileFailed());
  const std::string before = readFile("UTIL5.TB");
  EXPECT_EQ("Returning to Test Board", publish(door()));
  EXPECT_NE(std::string::npos, readFile("ERROR.LOG").find("[UTIL5.TB (4) ]"));
  EXPECT_EQ(before, readFile("UTIL5.TB"));
  // The simulated clock counts microseconds: the door waited its full 10 seconds, but gave up
  // before 15.
  EXPECT_GE(platform_.now(), 10'000'000);
  EXPECT_LT(platform_.now(), 15'000'000);
  other.closeFile(handle);
  // Let go in time, the lock is taken.
  const int again = other.openOrCreateFile(path(installation::kScoreLockFile), 2, 1);
  // Three seconds is well inside the wait, so the holder closes the file while the publish is
  // still trying.
  platform_.after(3'000'000, [&] { other.closeFile(again); });
  EXPECT_EQ("returned", publish(door()));
}

// A slow disk keeps the lock from 100 winners past its bound: each keeps its
// win and says so, and the next publisher (here a quit) enters them all.
TEST_F(PublishScoresTest, WinnersKeptFromTheLockLoseNoTime) {
  toolbox::FileLayer slowPublisher(platform_.files());
  const int handle = slowPublisher.openOrCreateFile(path(installation::kScoreLockFile), 2, 1);
  ASSERT_FALSE(slowPublisher.fileFailed());
  constexpr int kWinners = 100;
  auto name = [](int i) {
    char text[16];
    std::snprintf(text, sizeof text, "Caller %03d", i);
    return std::string(text);
  };
  for (int i = 0; i < kWinners; ++i) {
    Door& d = door();
    d.drop.callerName = name(i);
    // "Caller " is seven characters, so the tag is the three digits. Each winner is thereby a node
    // of its own, which shows in the log and in the kept win's name.
    d.drop.nodeTag = name(i).substr(7);
    // 37 and 100 have no common factor, so i * 37 % 100 takes every value from 0 to 99 once: 100
    // different times from 1000 to 1693 seconds. Caller 003 gets 111 % 100 = 11, so 1077.
    const WonIn win{1000 + 7 * ((i * 37) % kWinners)};  // the best not first
    // The win is kept before the publish is tried, so its file is there when the wait for the lock
    // runs out.
    ASSERT_TRUE(keepWin(d, win));
    ASSERT_EQ("Returning to Test Board", publishScores(d, win)) << i;
  }
  const std::string log = readFile("ERROR.LOG");
  size_t conflicts = 0, keptLines = 0;
  for (size_t at = 0;
       (at = log.find("[UTIL5.TB (4) ] Sharing conflict\r\n", at)) != std::string::npos; ++at) {
    ++conflicts;
  }
  for (size_t at = 0;
       (at = log.find(".TB (kept for the next publisher)]\r\n", at)) != std::string::npos; ++at) {
    ++keptLines;
  }
  EXPECT_EQ(size_t{kWinners}, conflicts);
  EXPECT_EQ(size_t{kWinners}, keptLines);
  EXPECT_NE(std::string::npos, log.find(" [042]: [WIN-042-"));

  slowPublisher.closeFile(handle);
  // A quit brings no time of its own, and no winner reached the score file, so whatever it holds
  // after this came from the kept wins.
  ASSERT_EQ("returned", publish(door(), false));
  const puzzle::ScoreTables disk = puzzle::readScoreFile(readFile("UTIL5.TB"), kKey);
  // Goes from a rank back to its winner by trying each i: rank 1 belongs to Caller 073, as 73 * 37
  // = 2701 leaves 1.
  for (int rank = 0; rank < 10; ++rank) {
    // The winner of 1000 + 7 * rank seconds.
    int i = 0;
    while ((i * 37) % kWinners != rank) ++i;
    EXPECT_EQ(puzzle::makeScoreRecord(1000 + 7 * rank, name(i), "Test Board"), disk.table[rank]);
    EXPECT_EQ(puzzle::makeLocalScoreRecord(1000 + 7 * rank, name(i)), disk.localTable[rank]);
  }
  // Every kept win goes once it is merged, also those of the 90 callers too slow for the ten
  // ranks; otherwise they would be merged again at each publish.
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("WIN-")) << entry.path();
  }
}

// Of two winners at once, the first to publish writes both wins; the
// second finds its own published and writes nothing, but has both tables.
TEST_F(PublishScoresTest, AWinAnotherDoorPublishedIsNotWrittenAgain) {
  Door& first = door();
  first.drop.callerName = "Bo First";
  // Moving the owner keeps the first Door alive when door() puts another in door_; the reference
  // still points to the same object.
  std::unique_ptr<Door> firstDoor = std::move(door_);
  Door& second = door();
  ASSERT_TRUE(keepWin(second, WonIn{192}));
  ASSERT_TRUE(keepWin(first, WonIn{300}));
  // The first door merges all kept wins it finds, so the second's goes into the score file and its
  // kept file is removed.
  ASSERT_EQ("returned", publishScores(first, WonIn{300}));
  const puzzle::ScoreTables disk = puzzle::readScoreFile(readFile("UTIL5.TB"), kKey);
  EXPECT_EQ(puzzle::makeScoreRecord(192, "Ann Caller", "Test Board"), disk.table[0]);
  EXPECT_EQ(puzzle::makeScoreRecord(300, "Bo First", "Test Board"), disk.table[1]);

  // A marker in place of the bulletin: any writing by the second door would replace it.
  writeFile("B2.TXT", "as the first door left it");
  ASSERT_EQ("returned", publishScores(second, WonIn{192}));
  EXPECT_EQ("as the first door left it", readFile("B2.TXT"));
  EXPECT_EQ(disk.table, second.scores.table);  // for its closing screen
  EXPECT_TRUE(second.keptWin.empty());
}

// What killed writers leave anywhere in the installation goes at the next
// publish; a temporary a writer is still writing stays.
TEST_F(PublishScoresTest, EveryLeftoverTemporaryGoesAtTheNextPublish) {
  // Temporaries of each kind of file, with different numbers after the "~", among them some that
  // this publish does not write itself.
  const char* const leftovers[] = {"UTIL5.TB.~0",
                                   "UTIL5.TB.~1",
                                   "UTIL9.TB.~0",
                                   "CALLER-ANN-0123456789ABCDEF.TB.~0",
                                   "WIN-001-0123456789AB.TB.~0",
                                   "B1.ANS.~0",
                                   "B3.TXT.~7"};
  for (const char* name : leftovers) writeFile(name, "torn");
  toolbox::FileLayer writer(platform_.files());
  // Held open during the publish, as by a writer still at work; that is what sets it apart from
  // the abandoned ones.
  const int busy = writer.createAndOpenFile(path("UTIL9.TB.~1"));
  ASSERT_GE(busy, 0);
  ASSERT_EQ("returned", publish(door(), false));
  for (const char* name : leftovers) EXPECT_FALSE(std::filesystem::exists(dir_ / name)) << name;
  EXPECT_TRUE(std::filesystem::exists(dir_ / "UTIL9.TB.~1"));
  writer.closeFile(busy);
}

// A start-up finds the wins of doors killed before they published: they are
// in its tables at once, and in the score file unless another door holds
// the lock (which then publishes them itself).
TEST_F(PublishScoresTest, TheStartUpPublishesKeptWins) {
  Door& winner = door();
  ASSERT_TRUE(keepWin(winner, WonIn{192}));
  // Copied, because the next door() destroys the winner and its keptWin with it.
  const std::string kept = winner.keptWin;
  ASSERT_TRUE(std::filesystem::exists(dir_ / kept));
  const std::string ann = puzzle::makeScoreRecord(192, "Ann Caller", "Test Board");

  toolbox::FileLayer other(platform_.files());
  const int handle = other.openOrCreateFile(path(installation::kScoreLockFile), 2, 1);
  Door& busy = door();
  const platform::Micros before = platform_.now();
  EXPECT_FALSE(publishKeptWins(busy));
  EXPECT_EQ(before, platform_.now());  // no wait for the lock
  // The win is merged before the lock is tried, so this caller sees it although the publish did
  // not happen. The kept file must stay, as it is still the only copy on disk.
  EXPECT_EQ(ann, busy.scores.table[0]);
  EXPECT_TRUE(std::filesystem::exists(dir_ / kept));
  other.closeFile(handle);

  // Its tables are fresh, so Ann's time can only come from the kept file.
  Door& next = door();
  EXPECT_TRUE(publishKeptWins(next));
  EXPECT_EQ(ann, puzzle::readScoreFile(readFile("UTIL5.TB"), kKey).table[0]);
  EXPECT_NE(std::string::npos, readFile("B2.TXT").find("Ann Caller"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / kept));
  EXPECT_FALSE(publishKeptWins(door()));  // nothing left to publish
}

TEST_F(PublishScoresTest, OnlyARemoteWinSendsTheScoreFile) {
  auto peer = platform::SimulatedPeer::attach(platform_);
  ASSERT_EQ("returned", publish(door("Test Board", false), true));
  Door& remote = door("Test Board", true);
  ASSERT_EQ("returned", publish(remote, false));
  // Looked at after a local win and a remote quit: neither may put anything on the line.
  EXPECT_EQ("", peer->sentText());
  // The announcement goes out; a client that never answers it within the
  // minute ends the session as a failure, logged, not as a hang-up.
  const std::string end = publish(remote, true);
  EXPECT_EQ(0u, peer->sentText().find("send"));
  EXPECT_EQ("Returning to Test Board", end);
  // Has to be the last line of the log: the unanswered transfer is the final failure recorded
  // before the session ends.
  EXPECT_TRUE(readFile("ERROR.LOG").ends_with(" [001]: [Error sending UTIL5.TB: no answer]\r\n"))
      << readFile("ERROR.LOG");
}

}  // namespace
}  // namespace talvenik::session
