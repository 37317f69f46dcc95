// Whole remote sessions of the built door on a kernel pty against the
// scripted remote client, every byte the door sends checked.
#include <asm/termbits.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "puzzle/protocol_constants.h"
#include "puzzle/saved_puzzle.h"
#include "puzzle/score_file.h"
#include "puzzle/test_boards.h"
#include "tests/hang_up.h"
#include "tests/door_process.h"
#include "tests/remote_client.h"
#include "toolbox/text.h"

namespace talvenik::tests {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const puzzle::ProtocolConstants kProtocol;
const std::string kBoard = "Talvenik Test Board";  // the default installation's
const std::string kFarewell = "\x1b[23H\x1b[0CReturning to " + kBoard;

std::string boardField() {
  std::string field = kBoard;
  field.resize(25, ' ');
  return field;
}

// The client's score file: a fresh table with one time from another board.
puzzle::ScoreTables clientTables() {
  puzzle::ScoreTables tables = puzzle::freshScoreTables();
  puzzle::insertScore(tables.table, puzzle::makeScoreRecord(190, "Bob Remote", "Other Board"));
  return tables;
}

// A received file cut to its real length; the rest must be SUB filler.
std::string cutPadding(const std::string& received, size_t length) {
  EXPECT_GE(received.size(), length);
  EXPECT_LT(received.size(), length + 128);
  EXPECT_EQ(std::string(received.size() - length, '\x1A'), received.substr(length));
  return received.substr(0, length);
}

// The time of a record, HH:MM:SS, in seconds.
int recordSeconds(const std::string& record) {
  return std::stoi(record.substr(0, 2)) * 3600 + std::stoi(record.substr(3, 2)) * 60 +
         std::stoi(record.substr(6, 2));
}

class RemoteSessionTest : public ::testing::Test {
 protected:
  void SetUp() override { door_.writeDropFile(); }

  // Runs the script; a step that fails stops it with the reason.
  template <typename Script>
  void play(Script script) {
    try {
      script();
    } catch (const ScriptError& error) {
      ADD_FAILURE() << error.what() << "\nthe door sent " << client().received().size() << " bytes";
    }
  }

  RemoteClient& client() {
    if (!client_) client_ = std::make_unique<RemoteClient>(door_.callerLine());
    return *client_;
  }

  // From the activation to the merged score file, which is checked.
  void upToTheQuestion() {
    client().activate();
    client().versionAndBoard(boardField());
    client().sendFile(puzzle::encodeScoreFile(clientTables(), kProtocol.scoreKey));
    const std::string merged = cutPadding(client().receiveFile(), puzzle::kScoreFileLength);
    const puzzle::ScoreTables tables = puzzle::readScoreFile(merged, kProtocol.scoreKey);
    EXPECT_EQ(clientTables().table, tables.table);
    EXPECT_EQ(puzzle::freshScoreTables().localTable, tables.localTable);
  }

  // A new puzzle from the activation to Q: the score files both ways, NO,
  // the picture, the placements, moves, a refused move, the clock twice and
  // the three screens, each left with a key.
  void newGameQuitAfterEveryCommand() {
    upToTheQuestion();
    client().send("NO");
    const std::string word = client().take(12);
    const std::string name = toolbox::trimBlanks(word);
    ASSERT_TRUE(name == "FIG1.PUZ" || name == "FIG2.PUZ" || name == "FIG3.PUZ") << word;
    EXPECT_EQ(name + std::string(12 - name.size(), ' '), word);
    client().send("Puz\xFB");
    const std::string file = door_.readFile(name);
    const size_t length = 7 + (static_cast<uint8_t>(file[5]) | static_cast<uint8_t>(file[6]) << 8);
    EXPECT_EQ(file, cutPadding(client().receiveFile(), length));

    client().expect("SYNCH");
    client().send("SYNCH");
    client().anyKeyUntilDoorSends();
    const std::vector<int> tiles = client().placements();
    puzzle::TileArray tileAt{};
    for (int p = 1; p <= 40; ++p) tileAt[p] = static_cast<int16_t>(tiles[p]);
    EXPECT_TRUE(puzzle::isSolvable(tileAt));

    for (char letter : std::string("EUETTDERLE")) client().command(letter);
    for (char letter : std::string("HSC")) {
      client().command(letter);
      client().send(" ");
    }
    client().command('Q');
  }

  // The closing screen's key, the last line, the end.
  void closingScreen() {
    client().anyKeyUntilDoorSends(40s);
    client().expect(kFarewell);
    client().expectClosed();
    EXPECT_EQ(0, door_.waitForExit(3s));
    EXPECT_FALSE(std::filesystem::exists(door_.dir() / "ERROR.LOG")) << door_.readFile("ERROR.LOG");
  }

  DoorProcess door_;
  std::unique_ptr<RemoteClient> client_;
};

TEST_F(RemoteSessionTest, WholeGameWithANewPuzzleQuitAfterEveryCommand) {
  door_.start();
  play([&] {
    newGameQuitAfterEveryCommand();
    if (!HasFatalFailure()) closingScreen();
  });
  EXPECT_FALSE(std::filesystem::exists(door_.dir() / "UTIL9.TB"));
}

// As a board that hands a door its caller's socket starts it: DOOR32.SYS,
// no DOOR.SYS, the socket inherited as a handle, telnet on it.
TEST_F(RemoteSessionTest, WholeGameQuitOverTheSocketThatDoor32SysNames) {
  std::filesystem::remove(door_.dir() / "DOOR.SYS");
  door_.writeFile(
      "door32.sys",
      "2\r\n7\r\n38400\r\nSome BBS\r\n17\r\nAnn Caller\r\nannie\r\n20\r\n60\r\n1\r\n3\r\n");
  // Pictures with FF in them (the CP437 blank), which telnet must double.
  for (const char* name : {"FIG1.PUZ", "FIG2.PUZ", "FIG3.PUZ"}) {
    std::string picture = door_.readFile(name);
    for (size_t cell = 0; cell < 20; ++cell) picture[7 + 2 * cell] = '\xFF';
    door_.writeFile(name, picture);
  }
  door_.startWithHandle(7);
  client_ = std::make_unique<RemoteClient>(door_.callerLine(), RemoteClient::Framing::kTelnet);
  play([&] {
    newGameQuitAfterEveryCommand();
    if (!HasFatalFailure()) closingScreen();
  });
  // The door's offers (ECHO, SUPPRESS-GO-AHEAD, the window size, BINARY
  // both ways) and nothing more: a stray FF in its data would show here.
  EXPECT_EQ(hexOf(std::string("\xFF\xFB\x01\xFF\xFB\x03\xFF\xFD\x1F\xFF\xFB\x00\xFF\xFD\x00", 15)),
            hexOf(client().telnetCommands()));
  EXPECT_FALSE(std::filesystem::exists(door_.dir() / "UTIL9.TB"));
}

// A saved game one move from solved: the hole at 39, tile 39 beside it, the
// move West (the tile slides left into the hole).
std::string savedGameOneMoveFromSolved(int secondsPlayed) {
  return puzzle::scrambledSavedPuzzle(puzzle::oneMoveFromSolved(), secondsPlayed, "FIG2.PUZ",
                                      kProtocol.puzzleKey);
}

TEST_F(RemoteSessionTest, ContinuedGameOneMoveFromSolvedIsWonAndScored) {
  // The sysop's own unfinished game: a remote caller's win must leave it.
  door_.writeFile("UTIL9.TB", "the sysop's game");
  door_.start();
  const auto started = Clock::now();
  play([&] {
    upToTheQuestion();
    // The transfer may follow the answer at once.
    client().send("OK");
    client().sendFile(savedGameOneMoveFromSolved(754));
    client().expect("SYNCH", 10s);  // no picture: the client kept it
    client().send("SYNCH");
    client().command('E');
    const std::string sent = cutPadding(client().receiveFile(), puzzle::kScoreFileLength);
    const int window = static_cast<int>(
        std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started).count());
    EXPECT_EQ(sent, door_.readFile("UTIL5.TB"));
    const puzzle::ScoreTables tables = puzzle::readScoreFile(sent, kProtocol.scoreKey);
    EXPECT_EQ(clientTables().table[0], tables.table[0]);
    const std::string& mine = tables.table[1];
    EXPECT_EQ(puzzle::makeScoreRecord(recordSeconds(mine), "Ann Caller", kBoard), mine);
    EXPECT_GE(recordSeconds(mine), 754);
    EXPECT_LE(recordSeconds(mine), 754 + window + 1);
    EXPECT_EQ(puzzle::makeLocalScoreRecord(recordSeconds(mine), "Ann Caller"),
              tables.localTable[0]);
    closingScreen();
  });
  EXPECT_EQ("the sysop's game", door_.readFile("UTIL9.TB"));
  for (const char* bulletin : {"TALVENIK.ANS", "TALVENIK.TXT", "TALVENIK2.TXT"}) {
    const std::string text = door_.readFile(bulletin);
    EXPECT_NE(std::string::npos, text.find("Ann Caller")) << bulletin;
  }
}

// Hang-ups: the client drops the line at one stage of a session. The door
// must be gone within 2 seconds with status 0, write no log line and leave
// no file half written; dropped by SIGHUP (the line kept, as a modem's
// hang-up signal leaves it), nothing may come after the drop and the
// device must hold its settings as they were before the door.
class HangUpTest : public RemoteSessionTest, public ::testing::WithParamInterface<HangUp> {
 protected:
  void checkpoint(const std::string& stage) {
    if (stage == GetParam().stage) throw ScriptStopped{};
  }
  // Stops inside the next transfer, before block n, at that stage.
  void inside(const std::string& stage, int n) {
    client().beforeBlock = [this, stage, n](int block) {
      return !(stage == GetParam().stage && block == n);
    };
  }

  void newGame() {
    // Not before the intro: a door that has not opened its line yet could
    // open a later test's pty of the same name.
    client().expectIntro();
    checkpoint("intro");
    client().activateAfterIntro();
    checkpoint("acknowledgement");
    client().expect("0.1\xE1", 20s);
    checkpoint("version");
    client().send("ver");
    client().expect(boardField());
    checkpoint("board name");
    client().send("bbs");
    client().expect("SYNCH");
    checkpoint("score exchange");
    inside("client's score file", 3);
    client().sendFile(puzzle::encodeScoreFile(clientTables(), kProtocol.scoreKey));
    inside("merged score file", 4);
    client().receiveFile();
    checkpoint("question");
    client().send("NO");
    client().take(12);
    checkpoint("picture name");
    client().send("Puz\xFB");
    inside("picture", 10);
    client().receiveFile();
    client().expect("SYNCH");
    checkpoint("picture shown");
    client().send("SYNCH");
    checkpoint("first key");
    client().anyKeyUntilDoorSends();
    client().placements(2, 20);
    checkpoint("placements");
    client().placements(21, 40);
    client().command('E');
    checkpoint("play");
    client().command('H');
    checkpoint("help screen");
    client().send(" ");
    client().command('Q');
    std::this_thread::sleep_for(2s);
    checkpoint("closing screen");
  }

  void continuedGame() {
    upToTheQuestion();
    client().send("OK");
    inside("saved puzzle", 1);
    client().sendFile(savedGameOneMoveFromSolved(754));
    client().expect("SYNCH", 10s);
    client().send("SYNCH");
    client().command('E');
    inside("score file after the win", 5);
    client().receiveFile();
    // The show starts once the tables are sent: well inside it.
    std::this_thread::sleep_for(500ms);
    checkpoint("win show");
  }

  // termios of the door's device, through a descriptor of the test's own.
  termios2 deviceSettings() {
    termios2 settings{};
    ioctl(device_, TCGETS2, &settings);
    return settings;
  }

  static termios2 freshPtySettings() {
    termios2 settings{};
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return settings;
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave >= 0) ioctl(slave, TCGETS2, &settings);
    if (slave >= 0) close(slave);
    close(master);
    return settings;
  }

  int device_ = -1;
};

TEST_P(HangUpTest, DoorEndsAtOnceAndLeavesEverythingWhole) {
  const std::string scoreFile = door_.readFile("UTIL5.TB");
  const std::string stage = GetParam().stage;
  const bool continued =
      stage == "saved puzzle" || stage == "score file after the win" || stage == "win show";
  if (continued) door_.writeFile("UTIL9.TB", "the sysop's game");
  door_.start();
  termios2 before{};
  if (GetParam().bySignal) {
    device_ = open(door_.slaveName().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(device_, 0);
    // The door may have set its line up already by now: what it found is
    // what every new pty starts with, read on one of the test's own.
    before = freshPtySettings();
  }
  bool stopped = false;
  play([&] {
    try {
      continued ? continuedGame() : newGame();
    } catch (const ScriptStopped&) {
      stopped = true;
    }
  });
  ASSERT_TRUE(stopped) << "the script never reached " << stage;

  if (GetParam().bySignal) {
    client().quietFor(50ms);  // what the door sent before the drop
    door_.signal(SIGHUP);
  } else {
    door_.hangUp();
  }
  const auto dropped = Clock::now();
  EXPECT_EQ(0, door_.waitForExit(2s));
  EXPECT_LT(Clock::now() - dropped, 2s);
  if (GetParam().bySignal) {
    EXPECT_TRUE(client().quietFor(100ms)) << "sent after the drop";
    const termios2 after = deviceSettings();
    EXPECT_EQ(before.c_iflag, after.c_iflag);
    EXPECT_EQ(before.c_oflag, after.c_oflag);
    EXPECT_EQ(before.c_cflag, after.c_cflag);
    EXPECT_EQ(before.c_lflag, after.c_lflag);
    EXPECT_EQ(0, std::memcmp(before.c_cc, after.c_cc, sizeof before.c_cc));
    close(device_);
  }

  EXPECT_FALSE(std::filesystem::exists(door_.dir() / "ERROR.LOG"));
  // The score file is rewritten only once a game has ended.
  const std::string scores = door_.readFile("UTIL5.TB");
  const bool ended =
      stage == "closing screen" || stage == "score file after the win" || stage == "win show";
  if (ended) {
    EXPECT_EQ(puzzle::kScoreFileLength, static_cast<int>(scores.size()));
  } else {
    EXPECT_TRUE(scoreFile == scores);
  }
  for (const auto& entry : std::filesystem::directory_iterator(door_.dir())) {
    EXPECT_EQ(std::string::npos, entry.path().filename().string().find(".~")) << entry.path();
  }
  if (continued) {
    EXPECT_EQ("the sysop's game", door_.readFile("UTIL9.TB"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryStage, HangUpTest,
    ::testing::Values(HangUp{"intro"}, HangUp{"acknowledgement"}, HangUp{"version"},
                      HangUp{"board name"}, HangUp{"score exchange"}, HangUp{"client's score file"},
                      HangUp{"merged score file"}, HangUp{"question"}, HangUp{"picture name"},
                      HangUp{"picture"}, HangUp{"picture shown"}, HangUp{"first key"},
                      HangUp{"placements"}, HangUp{"play"}, HangUp{"help screen"},
                      HangUp{"closing screen"}, HangUp{"saved puzzle"},
                      HangUp{"score file after the win"}, HangUp{"win show"},
                      HangUp{"client's score file", true}, HangUp{"placements", true},
                      HangUp{"play", true}, HangUp{"win show", true}),
    hangUpTestName);

}  // namespace
}  // namespace talvenik::tests
