/*
 * Runs the door's start-up against a simulated platform and real files in a directory, and checks
 * what it leaves behind. A test writes or spoils the drop file, configuration and score file, then
 * hands the fixture's runDoor a callback that takes either the whole run or single steps. The run
 * ends by throwing SessionEnded, so a callback that takes only some steps throws one itself.
 * Afterwards the test compares ERROR.LOG, the end message, what the simulated peer received, and
 * the values left in door_. The log's times are exact because the simulated clock stands at
 * 13:05:10 unless a test advances it.
 */
#include "session/start_up.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "platform/faulty_file_system.h"
#include "platform/file_system_posix.h"
#include "platform/simulated_line.h"
#include "session/command_line.h"
#include "session/door_fixture.h"
#include "session/door_run.h"
#include "session/drop_file.h"

namespace talvenik::session {
namespace {

class StartUpTest : public DoorFixture {
 protected:
  // Runs the whole start-up and returns what ERROR.LOG holds afterwards.
  std::string runAndReadLog() {
    // The qualified name is needed: inside a fixture's member an unqualified runDoor would find
    // the fixture's own, which takes the callback, and not the function that runs the door.
    runDoor([](Door& door) { session::runDoor(door); });
    return readFile("ERROR.LOG");
  }
};

// The drop file is looked for before the configuration is read. So although TALVENIK.CFG is there,
// neither the node in the log's brackets nor the board's name in the message is known yet, and
// both come out empty.
TEST_F(StartUpTest, MissingDropFileIsLoggedWithEmptyNode) {
  writeLines("TALVENIK.CFG", configLines());
  SessionEnded end = runDoor([](Door& door) { session::runDoor(door); });
  EXPECT_EQ("12-22-2026 13:05:10 []: [DOOR.SYS does not exist]\r\n", readFile("ERROR.LOG"));
  EXPECT_EQ("Returning to ", end.message);
}

// Outside an installation with no drop file the door refuses to start; a
// configuration in any letter case, or either drop file, makes it start
// (and log its faults) as always.
TEST_F(StartUpTest, OnlyAnInstallationOrADropFileLetsTheDoorStart) {
  struct Case {
    std::vector<const char*> files;
    bool refused;
  } cases[] = {
      {{}, true},
      {{"UTIL5.TB", "FIG1.PUZ", "ERROR.LOG"}, true},
      {{"TALVENIK.CFG"}, false},
      {{"talvenik.cfg"}, false},
      {{"DOOR.SYS"}, false},
      {{"door32.sys"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files.empty() ? "nothing" : c.files[0]);
    // Each case starts from an empty directory, or a file of the case before would decide the
    // answer.
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      std::filesystem::remove(entry.path());
    }
    // The contents are the same for each file, so the outcomes can differ by the names alone.
    for (const char* name : c.files) writeFile(name, "x\r\n");
    Door door(platform_);
    const std::optional<std::string> refusal = notAnInstallation(door);
    EXPECT_EQ(c.refused, refusal.has_value());
    if (refusal) {
      EXPECT_NE(std::string::npos, refusal->find("not a door installation"));
      EXPECT_NE(std::string::npos, refusal->find(dir_.string()));
    }
  }
}

// A caller with too little time is told why on the line before the door
// returns; the log keeps its line. At the board's keyboard nothing is sent.
TEST_F(StartUpTest, CallerWithTooLittleTimeIsToldWhy) {
  // The peer is attached before the run, so that the port the refusal opens leads to it.
  auto peer = platform::SimulatedPeer::attach(platform_);
  writeInstallation();
  std::vector<std::string> drop = dropLines();
  drop[17] = "179";
  writeLines("DOOR.SYS", drop);
  SessionEnded end = runDoor([](Door& door) { session::runDoor(door); });
  const std::string message = "Not enough time to play Talvenik Box.  Returning to Test Board";
  EXPECT_EQ(message, end.message);
  // The comparison is of everything sent, so it also shows that no other part of the screen
  // reached the caller's line.
  EXPECT_EQ("\x1b[23H\x1b[0C" + message, peer->sentText());
  EXPECT_FALSE(peer->lineOpen());
  EXPECT_EQ("12-22-2026 13:05:10 [001]: [Not enough time to play Talvenik Box]\r\n",
            readFile("ERROR.LOG"));

  // Empties what the peer has recorded, so that the check below sees the second run alone.
  peer->takeSentText();
  drop[0] = "COM0:";
  writeLines("DOOR.SYS", drop);
  runDoor([](Door& door) { session::runDoor(door); });
  EXPECT_EQ("", peer->sentText());
  // The one name is from the first run: the local run has opened no line.
  EXPECT_TRUE(peer->openedLineNames().size() == 1);
}

// Each case spoils one thing in a good installation and expects exactly one log line. The number
// in a tag tells which step of reading failed, and the words after the bracket are the file
// error's. The refusals for short time carry neither.
TEST_F(StartUpTest, EachFailingStepIsLoggedWithItsTag) {
  struct Case {
    const char* what;
    // Takes the test as a parameter, so that the table's lambdas can reach its directory and its
    // writing helpers.
    std::function<void(StartUpTest&)> damage;
    const char* logged;
  };
  const std::vector<Case> cases = {
      {"no configuration", [](StartUpTest& t) { std::filesystem::remove(t.dir_ / "TALVENIK.CFG"); },
       "[001]: [TALVENIK.CFG (1) ] File not found\r\n"},
      {"179 seconds left",
       [](StartUpTest& t) {
         auto drop = dropLines();
         drop[17] = "179";
         t.writeLines("DOOR.SYS", drop);
       },
       "[001]: [Not enough time to play Talvenik Box]\r\n"},
      {"non-numeric time",
       [](StartUpTest& t) {
         auto drop = dropLines();
         // A time that is no number is not reported as a fault of the file: it counts as too
         // little time and is refused like 179.
         drop[17] = "lots";
         t.writeLines("DOOR.SYS", drop);
       },
       "[001]: [Not enough time to play Talvenik Box]\r\n"},
      {"ten-line drop file",
       [](StartUpTest& t) {
         auto drop = dropLines();
         drop.resize(10);
         t.writeLines("DOOR.SYS", drop);
       },
       "[001]: [DOOR.SYS (0) ] Input past end\r\n"},
      {"drop file without line 18",
       [](StartUpTest& t) {
         auto drop = dropLines();
         drop.resize(17);
         t.writeLines("DOOR.SYS", drop);
       },
       "[001]: [DOOR.SYS (7) ] Input past end\r\n"},
      {"caller name over 80 bytes",
       [](StartUpTest& t) {
         auto drop = dropLines();
         // One byte over the 80 a name may have.
         drop[9] = std::string(81, 'n');
         t.writeLines("DOOR.SYS", drop);
       },
       "[001]: [DOOR.SYS (6) ] Buffer too small\r\n"},
      {"seven-line configuration",
       [](StartUpTest& t) {
         auto config = configLines();
         config.resize(7);
         t.writeLines("TALVENIK.CFG", config);
       },
       "[001]: [TALVENIK.CFG (9) ] Input past end\r\n"},
      {"short score file", [](StartUpTest& t) { t.writeFile("UTIL5.TB", std::string(700, 'x')); },
       "[001]: [SCORE FILE (2) ] Input past end\r\n"},
      {"no score file", [](StartUpTest& t) { std::filesystem::remove(t.dir_ / "UTIL5.TB"); },
       "[001]: [SCORE FILE (1) ] File not found\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Writes good files again, undoing the damage of the case before.
    writeInstallation();
    // The log is appended to, so without this the second case would find two lines.
    std::filesystem::remove(dir_ / "ERROR.LOG");
    c.damage(*this);
    EXPECT_EQ(std::string("12-22-2026 13:05:10 ") + c.logged, runAndReadLog());
  }
}

// Two runs over a log that already has a line must give three lines in order: the earlier one,
// then one from each run.
TEST_F(StartUpTest, ErrorLogKeepsItsLinesAndGrows) {
  writeFile("ERROR.LOG", "earlier line\r\n");
  writeLines("TALVENIK.CFG", configLines());
  const std::string line = "12-22-2026 13:05:10 []: [DOOR.SYS does not exist]\r\n";
  runAndReadLog();
  EXPECT_EQ("earlier line\r\n" + line + line, runAndReadLog());
}

TEST_F(StartUpTest, ALineTheFullDiskRefusesGoesToStandardError) {
  // Appends find the disk full; everything else works.
  struct FullDisk : platform::FaultyFileSystem {
    using FaultyFileSystem::FaultyFileSystem;
    // Stores nothing and reports a short write, which the message below words as "Disk is full".
    int64_t append(int, const uint8_t*, size_t, platform::FileError* error) override {
      *error = {platform::FileCondition::kShortWrite};
      return -1;
    }
  };
  platform_.setFileSystem(std::make_unique<FullDisk>(platform::newPosixFileSystem()));
  writeLines("TALVENIK.CFG", configLines());
  const std::string line = "12-22-2026 13:05:10 []: [DOOR.SYS does not exist]";
  const std::string why = " (not stored in ERROR.LOG: Disk is full)\n";
  // A log made for the line is not left empty; one that was there keeps its lines.
  runDoor([](Door& door) { session::runDoor(door); });
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ERROR.LOG"));
  EXPECT_EQ("talvenik: " + line + why, platform_.standardError());
  writeFile("ERROR.LOG", "earlier line\r\n");
  runDoor([](Door& door) { session::runDoor(door); });
  EXPECT_EQ("earlier line\r\n", readFile("ERROR.LOG"));
  // Standard error gathers the output of both runs, so twice the length of one message means that
  // the second run wrote its line there too, once.
  EXPECT_EQ(2 * ("talvenik: " + line + why).size(), platform_.standardError().size());
}

TEST_F(StartUpTest, LocalSessionGetsPastTheStartUp) {
  writeInstallation("COM0:");
  SessionEnded end = runDoor([](Door& door) { session::runDoor(door); });
  EXPECT_EQ("LOCAL", door_->drop.commSpec);
  EXPECT_EQ("Returning to Test Board", end.message);
  EXPECT_EQ("", readFile("ERROR.LOG"));
  EXPECT_EQ(puzzle::freshScoreTables().table, door_->scores.table);
}

// A score file whose slots do not read is read as open slots and so
// written at the next publishing: the sysop is told how many went.
TEST_F(StartUpTest, DamagedScoreSlotsAreLogged) {
  writeInstallation("COM0:");
  std::string scores = readFile("UTIL5.TB");
  // Changing a single byte is enough for its slot not to read, while the other 19 still do.
  scores[3] ^= 0x55;  // slot 1 of the table of all boards
  writeFile("UTIL5.TB", scores);
  // Only these two steps are run. No drop file is read, so the node in the log's brackets is
  // empty.
  runDoor([](Door& door) {
    readConfiguration(door);
    readScoreTables(door);
    throw SessionEnded{};
  });
  EXPECT_EQ("12-22-2026 13:05:10 []: [UTIL5.TB: 1 of 20 slots damaged, read as open]\r\n",
            readFile("ERROR.LOG"));

  std::string noise(1040, '\0');
  // A fixed pattern, so that each run of the test sees the same bytes: 7, 138, 18 and so on. The
  // file is long enough to be read whole, so the slots are what fails, not the reading.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 131 + 7) % 251);
  writeFile("UTIL5.TB", noise);
  std::filesystem::remove(dir_ / "ERROR.LOG");
  runDoor([](Door& door) {
    readConfiguration(door);
    readScoreTables(door);
    throw SessionEnded{};
  });
  EXPECT_NE(std::string::npos, readFile("ERROR.LOG").find("[UTIL5.TB: 20 of 20 slots damaged"))
      << readFile("ERROR.LOG");
  // With all 20 slots read as open, the table equals that of a fresh score file.
  EXPECT_EQ(puzzle::freshScoreTables().table, door_->scores.table);
}

TEST_F(StartUpTest, FilesWithBareLineFeedsAndLowerCaseNamesRead) {
  writeInstallation("COM0:");
  // Where file names are case-sensitive the upper-case file would stay beside the new one and
  // could be read in its place.
  std::filesystem::remove(dir_ / "DOOR.SYS");
  writeLines(
      "door.sys",
      [] {
        auto d = dropLines();
        d[0] = "COM0:";
        return d;
      }(),
      "\n");
  writeLines("TALVENIK.CFG", configLines(), "\n");
  runDoor([](Door& door) { session::runDoor(door); });
  EXPECT_EQ("", readFile("ERROR.LOG"));
  EXPECT_EQ("Ann Caller", door_->drop.callerName);
  EXPECT_EQ("Test Board", door_->config.boardName);
  EXPECT_EQ("B3.TXT", door_->config.bulletinFiles[2]);
}

TEST_F(StartUpTest, DropFileValues) {
  struct Case {
    const char* port;
    const char* dataBits;
    const char* speed;
    const char* node;
    const char* commSpec;
    const char* nodeTag;
  };
  const Case cases[] = {
      {"COM2:", "8", "38400", "1", "COM2:38400,N,8,1", "001"},
      {"COM1:", "7", "2400", "12", "COM1:2400,E,7,1", "012"},
      {" COM1: ", " 8 ", "2400", "1234", "COM1:2400,N,8,1", "234"},
      {"COM0:", "8", "38400", "", "LOCAL", "000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commSpec);
    auto drop = dropLines();
    drop[0] = c.port;
    drop[2] = c.dataBits;
    drop[4] = c.speed;
    drop[3] = c.node;
    writeLines("DOOR.SYS", drop);
    runDoor([](Door& door) {
      readDropFile(door, dropFileFormats());
      throw SessionEnded{};
    });
    EXPECT_EQ(c.commSpec, door_->drop.commSpec);
    EXPECT_EQ(c.nodeTag, door_->drop.nodeTag);
  }
}

TEST_F(StartUpTest, LineTwoGivesTheCallersRateWhereItIsANumber) {
  // The leading number counts and the rest of the line is ignored: "28800 ARQ" gives 28800 and
  // "9600.4" gives 9600. Anything without a positive number gives 0, the value for which
  // pacingRate falls back to the port's speed.
  const std::pair<const char*, int32_t> cases[] = {
      {"2400", 2400}, {" 14400 ", 14400}, {"28800 ARQ", 28800}, {"9600.4", 9600}, {"0", 0},
      {"", 0},        {"Y", 0},           {"-2400", 0},
  };
  for (const auto& [line, rate] : cases) {
    SCOPED_TRACE(line);
    auto drop = dropLines();
    drop[1] = line;
    writeLines("DOOR.SYS", drop);
    runDoor([](Door& door) {
      readDropFile(door, dropFileFormats());
      throw SessionEnded{};
    });
    EXPECT_EQ(rate, door_->drop.callerBitsPerSecond);
    EXPECT_EQ("COM2:38400,N,8,1", door_->drop.commSpec);
  }
}

TEST_F(StartUpTest, LargeDropFilesReadUnlessAPassedLineIsHuge) {
  // Boards may append lines of their own after line 18: the file is large,
  // its lines are not.
  auto drop = dropLines();
  // Adds at least 80,000 bytes, well over the length at which a single line is refused.
  drop.insert(drop.end(), 4000, std::string(20, 'x'));
  writeLines("DOOR.SYS", drop);
  runDoor([](Door& door) {
    readDropFile(door, dropFileFormats());
    throw SessionEnded{};
  });
  EXPECT_EQ(3600, door_->drop.secondsLeft);
  EXPECT_EQ("", readFile("ERROR.LOG"));

  drop = dropLines();
  drop[1] = std::string(40000, 'x');  // a line passed over, longer than 32767 bytes
  writeLines("DOOR.SYS", drop);
  runDoor([](Door& door) {
    readDropFile(door, dropFileFormats());
    throw SessionEnded{};
  });
  EXPECT_EQ("12-22-2026 13:05:10 []: [DOOR.SYS (0) ] Buffer too small\r\n", readFile("ERROR.LOG"));
}

// Without the setting COM0: means a local session, "LOCAL". With it, the port gets an open string
// from the drop file's speed and data bits like any other.
TEST_F(StartUpTest, ComZeroIsRemoteWhenItsLineIsConfigured) {
  auto drop = dropLines();
  drop[0] = "COM0:";
  writeLines("DOOR.SYS", drop);
  platform_.setEnvironment("TALVENIK_COM0", "stdio");
  runDoor([](Door& door) {
    readDropFile(door, dropFileFormats());
    throw SessionEnded{};
  });
  EXPECT_EQ("COM0:38400,N,8,1", door_->drop.commSpec);
}

// The host shows the sysop's screen only once it knows the caller's line,
// and never on it: the start-up names the line that opening the port will
// open, by the same rules.
TEST_F(StartUpTest, TheCallersLineIsNamedBeforeThePortOpens) {
  struct Case {
    const char* port;
    std::vector<std::pair<std::string, std::string>> settings;
    std::optional<std::string> line;
  };
  // No line means a local session, and a blank setting gives that even for COM2:. In the last two
  // cases the port address in the environment outranks the drop file's COM1:, so 2F8 gives
  // /dev/ttyS1 and not /dev/ttyS0.
  const Case cases[] = {
      {"COM0:", {}, std::nullopt},
      {"COM1:", {}, "/dev/ttyS0"},
      {"COM4:", {}, "/dev/ttyS3"},
      {"COM2:", {{"TALVENIK_COM2", "fd:5"}}, "fd:5"},
      {"COM0:", {{"TALVENIK_COM0", "telnet:stdio"}}, "telnet:stdio"},
      {"COM2:", {{"TALVENIK_COM2", " "}}, std::nullopt},
      {"COM1:",
       {{"WCBASEID", "2A8"}, {"WCIRQID", "5"}, {"TALVENIK_PORT_2A8", "/dev/pts/9"}},
       "/dev/pts/9"},
      {"COM1:", {{"WCBASEID", "2F8"}, {"WCIRQID", "3"}}, "/dev/ttyS1"},
  };
  for (const Case& c : cases) {
    writeInstallation(c.port);
    for (const auto& [name, value] : c.settings) platform_.setEnvironment(name, value);
    const size_t calls = platform_.callerLines().size();
    runDoor([](Door& door) { session::runDoor(door); });
    // The platform is told exactly once in a run, also when the session is local and there is no
    // line to name.
    ASSERT_EQ(calls + 1, platform_.callerLines().size()) << c.port;
    EXPECT_EQ(c.line, platform_.callerLines().back()) << c.port;
    // A setting left in place would decide the line of the cases after it.
    for (const auto& setting : c.settings) platform_.unsetEnvironment(setting.first);
  }
}

// A local session whose sysop's terminal hangs up ends as on a lost line,
// without waiting out the keyboard's time limit.
TEST_F(StartUpTest, LocalSessionEndsWhenTheSysopsTerminalHangsUp) {
  writeInstallation("COM0:");
  platform_.simulatedConsole().readKey();  // no key this time
  // Times are in microseconds: the terminal goes at 100 seconds, and the run must be over before
  // 102.
  platform_.at(100'000'000, [this] { platform_.simulatedConsole().hangUp(); });
  SessionEnded end = runDoor([](Door& door) { session::runDoor(door); });
  EXPECT_EQ("", end.message);
  EXPECT_LT(platform_.now(), 102'000'000);
}

TEST_F(StartUpTest, OnlineTimeIsCappedByThePlayLimit) {
  struct Case {
    const char* limitMinutes;
    const char* secondsLeft;
    int32_t expected;
  };
  // The limit is in minutes and the smaller time wins: 10 makes 600 seconds, which cuts 1500 but
  // leaves 300. Empty, zero and negative limits cut nothing. 180.5 seconds is read as 180, just
  // enough to be let in.
  const Case cases[] = {
      {"0", "5400", 5400}, {"", "5400", 5400},   {"10", "1500", 600}, {"10", "300", 300},
      {"1.5", "5400", 90}, {"60", "5400", 3600}, {"-5", "900", 900},  {"", "180.5", 180},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.limitMinutes) + " / " + c.secondsLeft);
    writeInstallation("COM0:");
    auto drop = dropLines();
    drop[0] = "COM0:";
    drop[17] = c.secondsLeft;
    writeLines("DOOR.SYS", drop);
    auto config = configLines();
    config[3] = c.limitMinutes;
    writeLines("TALVENIK.CFG", config);
    runDoor([](Door& door) { session::runDoor(door); });
    EXPECT_EQ(c.expected, door_->drop.secondsLeft);
  }
}

TEST_F(StartUpTest, SessionEndRunsPastMidnightWithoutWrapping) {
  writeInstallation("COM0:");
  platform_.advance(int64_t{38690} * 1000000);  // 13:05:10 to 23:50:00
  runDoor([](Door& door) { session::runDoor(door); });
  // 23:50:00 is second 85800 of the day, and the caller's 3600 seconds make 89400. That is past
  // the day's 86400 and must stay so, or the end would lie before the start.
  EXPECT_EQ(89400, door_->sessionEnd);
}

}  // namespace
}  // namespace talvenik::session
