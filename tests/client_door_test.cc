// The built door against the built talvenik-client: the door headless with
// its screen in a TALVENIK_SCREEN file, the client in a real terminal
// (tmux) with its screen mirrored the same way, the line between them a
// kernel pty or a telnet connection that this test relays. After each
// command both screens must hold the same cells.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "client/caller_files.h"
#include "client/door_game.h"
#include "puzzle/saved_puzzle.h"
#include "puzzle/score_file.h"
#include "tests/door_process.h"
#include "tests/tmux_pane.h"
#include "toolbox/text.h"

namespace talvenik::tests {
namespace {

using std::chrono::seconds;

// Copies bytes both ways between two descriptors until one side closes;
// then closes the other's side too, as a hang-up does.
class Relay {
 public:
  // Copies of the two descriptors: the door's may be closed while the
  // relay still runs, and its number taken by the next session's line,
  // whose bytes the relay would then read.
  Relay(int a, int b) : a_(dup(a)), b_(dup(b)), thread_([this] { run(); }) {}
  ~Relay() {
    stop_ = true;
    thread_.join();
    for (int fd : {a_, b_}) {
      if (fd >= 0) close(fd);
    }
  }

 private:
  void run() {
    while (!stop_) {
      pollfd fds[2] = {{a_, POLLIN, 0}, {b_, POLLIN, 0}};
      if (poll(fds, 2, 50) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buffer[4096];
        const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n <= 0) {
          shutdown(fds[1 - i].fd, SHUT_RDWR);  // a socket: the far end sees the hang-up
          if (fds[1 - i].fd == b_ && client_ >= 0) {
            close(b_);
            b_ = -1;
            close(client_);
          }
          return;
        }
        for (ssize_t done = 0; done < n;) {
          const ssize_t w = write(fds[1 - i].fd, buffer + done, static_cast<size_t>(n - done));
          if (w <= 0) return;
          done += w;
        }
      }
    }
  }

 public:
  // The client's side (given as b), closed when the door's goes.
  std::atomic<int> client_{-1};

 private:
  int a_;
  int b_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class ClientDoorTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxPane::available()) GTEST_SKIP() << "tmux is not installed";
    char pattern[] = "/tmp/talvenik-client-door-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    dir_ = pattern;
  }
  void TearDown() override {
    relay_.reset();
    for (int fd : slaves_) {
      if (fd >= 0) close(fd);
    }
    pane_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  std::string file(const std::string& name) const { return (dir_ / name).string(); }

  // The door on a pty, the client on a pty of its own, relayed.
  void startOnPtys(DoorProcess& door) {
    door.writeDropFile();
    door.start({{"TALVENIK_SCREEN", file("door.scr")}});
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(0, grantpt(master));
    ASSERT_EQ(0, unlockpt(master));
    const std::string slave = ptsname(master);
    // Both slaves are held open, so that neither master reads as hung up
    // before its program has opened its side.
    for (int& fd : slaves_) {
      if (fd >= 0) close(fd);
    }
    slaves_[0] = open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Raw from the start, as a modem line is: what the door sends before the
    // client runs must not be echoed back or have its CRs turned.
    termios raw{};
    ASSERT_EQ(0, tcgetattr(slaves_[0], &raw));
    cfmakeraw(&raw);
    ASSERT_EQ(0, tcsetattr(slaves_[0], TCSANOW, &raw));
    slaves_[1] = open(door.slaveName().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    relay_ = std::make_unique<Relay>(door.callerLine(), master);
    relay_->client_ = master;
    startClient("--line " + slave);
  }

  // The door behind telnet, the client calling a port of this test.
  void startOverTelnet(DoorProcess& door) {
    door.writeDropFile();
    door.startOverTelnet({{"TALVENIK_SCREEN", file("door.scr")}});
    sockaddr_in address{};
    const int listener = listenOnLoopback(&address);
    startClient("127.0.0.1:" + std::to_string(ntohs(address.sin_port)));
    pollfd p{listener, POLLIN, 0};
    ASSERT_EQ(1, poll(&p, 1, 10000)) << "the client did not call";
    const int caller = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener);
    relay_ = std::make_unique<Relay>(door.callerLine(), caller);
    relay_->client_ = caller;
  }

  void startClient(const std::string& line) {
    pane_.reset();
    pane_ = std::make_unique<TmuxPane>("client-door", std::string(TALVENIK_CLIENT) +
                                                          " --data-directory " + file("data") +
                                                          " --screen " + file("client.scr") + " " +
                                                          line + " 2> " + file("errors"));
  }

  // Waits until the two screens hold the same cells; returns how many cells
  // still differ at the end.
  int screensDifferAfter(seconds timeout, bool ignoreTimeOfDay = false) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    int differing = 4000;
    while (std::chrono::steady_clock::now() < end) {
      const std::string door = fileContents(file("door.scr"));
      const std::string client = fileContents(file("client.scr"));
      if (door.size() == 4000 && client.size() == 4000) {
        differing = 0;
        for (int cell = 0; cell < 2000; ++cell) {
          // The closing screen's time of day (row 17, columns 71-78) is each
          // side's own clock.
          if (ignoreTimeOfDay && cell >= 16 * 80 + 70 && cell < 16 * 80 + 78) continue;
          // The clock in the hole (digits in light cyan on black) counts on
          // each side's own clock, whose seconds may turn a moment apart.
          if (isClockCell(door, cell) && isClockCell(client, cell)) continue;
          if (door.compare(cell * 2, 2, client, cell * 2, 2) != 0) ++differing;
        }
        if (differing == 0) return 0;
        lastDifference_.clear();
        for (int cell = 0; cell < 2000 && lastDifference_.size() < 400; ++cell) {
          if (door.compare(cell * 2, 2, client, cell * 2, 2) == 0) continue;
          char text[64];
          std::snprintf(text, sizeof text, " (%d,%d %02x/%02x %02x/%02x)", cell / 80 + 1,
                        cell % 80 + 1, door[cell * 2] & 0xFF, door[cell * 2 + 1] & 0xFF,
                        client[cell * 2] & 0xFF, client[cell * 2 + 1] & 0xFF);
          lastDifference_ += text;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return differing;
  }

  static bool isClockCell(const std::string& screen, int cell) {
    const char c = screen[cell * 2];
    return screen[cell * 2 + 1] == 0x0B && ((c >= '0' && c <= '9') || c == ':');
  }

  // The default installation's board (the first line of its TALVENIK.CFG).
  static std::string defaultBoard() {
    const std::string cfg = fileContents((buildDir() / "TALVENIK.CFG").string());
    return cfg.substr(0, cfg.find_first_of("\r\n"));
  }
  // The client's files for the default installation's board.
  std::string clientFile(const std::string& suffix) {
    std::string board = defaultBoard();
    board.resize(25, ' ');
    return file("data/" + client::boardFileBase(board) + suffix);
  }

  // Once the door has played its title: the picture with "press any key".
  void expectPictureShown() {
    ASSERT_TRUE(pane_->waitFor("Press any key to continue.", seconds(60)))
        << pane_->capture() << fileContents(file("errors"));
    EXPECT_EQ(0, screensDifferAfter(seconds(10)));
  }

  void press(const std::string& key) { pane_->sendKeys(key); }

  // The closing screen, and the door's end after its key. The door takes
  // only a key that comes once it waits for one, behind its prompt: one
  // pressed while the screen is still being drawn is discarded.
  void closeTheSession(DoorProcess& door) {
    ASSERT_TRUE(pane_->waitFor("HALL OF FAME", seconds(60))) << pane_->capture();
    ASSERT_TRUE(pane_->waitFor("Press any key to continue.", seconds(30))) << pane_->capture();
    EXPECT_EQ(0, screensDifferAfter(seconds(10), true));
    press("Space");
    EXPECT_EQ(0, door.waitForExit(std::chrono::milliseconds(20000)));
  }

  std::filesystem::path dir_;
  std::unique_ptr<TmuxPane> pane_;
  std::unique_ptr<Relay> relay_;
  int slaves_[2] = {-1, -1};
  std::string lastDifference_;  // the cells (row, column) that differed last
};

// Skips when the door of this build has no game behind its acknowledgement
// yet: it ends instead of showing a picture or the client its question.
#define SKIP_WITHOUT_DIALOGUE(door)                                            \
  for (int i = 0; i < 100; ++i) {                                              \
    if (door.waitForExit(std::chrono::milliseconds(10)) >= 0) {                \
      GTEST_SKIP() << "the door of this build ends after its acknowledgement"; \
    }                                                                          \
    const std::string screen = pane_->capture();                               \
    if (screen.find("Press any key") != std::string::npos ||                   \
        screen.find("continue the old puzzle") != std::string::npos) {         \
      break;                                                                   \
    }                                                                          \
    std::this_thread::sleep_for(std::chrono::milliseconds(200));               \
  }

TEST_F(ClientDoorTest, ATerminalMadeSmallSaysWhatTheGameNeedsAndTheGameComesBack) {
  DoorProcess door;
  startOnPtys(door);
  SKIP_WITHOUT_DIALOGUE(door);
  expectPictureShown();
  press("Space");
  ASSERT_TRUE(pane_->waitFor("00:00:0", seconds(20)));
  pane_->resize(60, 20);
  ASSERT_TRUE(pane_->waitFor("this terminal is 60 x 20.", seconds(10))) << pane_->capture();
  pane_->resize(80, 25);
  EXPECT_EQ(0, screensDifferAfter(seconds(5))) << lastDifference_;
  press("q");
  closeTheSession(door);
}

TEST_F(ClientDoorTest, AGameQuitOnAPtyIsContinuedNextTime) {
  {
    DoorProcess door;
    startOnPtys(door);
    SKIP_WITHOUT_DIALOGUE(door);
    expectPictureShown();
    press("Space");                                       // the first key; the tiles are placed
    ASSERT_TRUE(pane_->waitFor("00:00:0", seconds(20)));  // the clock in the hole
    EXPECT_EQ(0, screensDifferAfter(seconds(5))) << lastDifference_;
    press("Enter");
    EXPECT_EQ(0, screensDifferAfter(seconds(5))) << lastDifference_;
    press("Down");
    press("Enter");
    EXPECT_EQ(0, screensDifferAfter(seconds(5))) << lastDifference_;
    press("c");
    EXPECT_EQ(0, screensDifferAfter(seconds(5))) << lastDifference_;
    press("Space");
    EXPECT_EQ(0, screensDifferAfter(seconds(5))) << lastDifference_;
    press("q");
    closeTheSession(door);
  }
  // The game and its picture, in one file.
  ASSERT_EQ(119u + fileContents((buildDir() / "FIG1.PUZ").string()).size(),
            fileContents(clientFile(".saved")).size())
      << "a picture of the default installation other than FIG1.PUZ?";
  const std::string saved = fileContents(clientFile(".saved")).substr(0, 119);
  {
    DoorProcess door;
    startOnPtys(door);
    ASSERT_TRUE(pane_->waitFor("continue the old puzzle", seconds(60))) << pane_->capture();
    press("y");
    expectPictureShown();
    press("Space");
    EXPECT_EQ(0, screensDifferAfter(seconds(10))) << lastDifference_;  // the board as it was left
    press("q");
    closeTheSession(door);
  }
  // Quit again at once: the same board, a little more time played.
  std::string before = saved;
  std::string after = fileContents(clientFile(".saved")).substr(0, 119);
  toolbox::scrambleText(before, puzzle::ProtocolConstants{}.puzzleKey);
  toolbox::scrambleText(after, puzzle::ProtocolConstants{}.puzzleKey);
  EXPECT_EQ(before.substr(9), after.substr(9));
}

TEST_F(ClientDoorTest, AGameWonOverTelnetGoesIntoTheCallersAllBoardsTable) {
  // A saved game one move from solved (tiles 39 and 40 exchanged, West), as
  // an older client kept it: the record and the picture in two files.
  puzzle::PuzzleBoard board;
  for (int p = 1; p <= 40; ++p) board.tileAt[p] = static_cast<int16_t>(p);
  std::swap(board.tileAt[39], board.tileAt[40]);
  puzzle::setHole(board, 39);
  std::string record = puzzle::encodeSavedPuzzle(board, 754, "FIG1.PUZ");
  toolbox::scrambleText(record, puzzle::ProtocolConstants{}.puzzleKey);
  std::filesystem::create_directories(file("data"));
  std::ofstream(clientFile(".saved"), std::ios::binary) << record;
  std::ofstream(clientFile(".picture"), std::ios::binary)
      << fileContents((buildDir() / "FIG1.PUZ").string());

  DoorProcess door;
  startOverTelnet(door);
  SKIP_WITHOUT_DIALOGUE(door);
  ASSERT_TRUE(pane_->waitFor("continue the old puzzle", seconds(60))) << pane_->capture();
  press("y");
  expectPictureShown();
  press("Space");
  EXPECT_EQ(0, screensDifferAfter(seconds(10))) << lastDifference_;
  press("Enter");
  closeTheSession(door);
  const std::string scores = fileContents(file("data/talvenik.scores"));
  ASSERT_EQ(1040u, scores.size());
  const puzzle::ScoreTables tables =
      puzzle::readScoreFile(scores, puzzle::ProtocolConstants{}.scoreKey);
  EXPECT_EQ("00:12:", tables.table[0].substr(0, 6));  // 754 s and the few of this session
  EXPECT_EQ("Ann Caller", toolbox::trimBlanks(tables.table[0].substr(13, 25)));
  // The record as the board made it, which the next board is given
  // (TheCallersAllBoardsTableReachesTheTableOfTheNextBoard).
  const std::string& time = tables.table[0];
  const int played = std::stoi(time.substr(0, 2)) * 3600 + std::stoi(time.substr(3, 2)) * 60 +
                     std::stoi(time.substr(6, 2));
  EXPECT_EQ(puzzle::makeScoreRecord(played, "Ann Caller", defaultBoard()), tables.table[0]);
  EXPECT_EQ("", fileContents(clientFile(".saved")));  // the game is over
  EXPECT_EQ("", fileContents(clientFile(".picture")));
}

// The caller's next call, at another board, with a time won at the first in
// the client's all-boards table, as the win above leaves it there: the
// board's table takes the time in, and the closing screen shows it.
TEST_F(ClientDoorTest, TheCallersAllBoardsTableReachesTheTableOfTheNextBoard) {
  puzzle::ScoreTables won = puzzle::freshScoreTables();
  puzzle::insertScore(won.table, puzzle::makeScoreRecord(757, "Ann Caller", defaultBoard()));
  puzzle::insertScore(won.localTable, puzzle::makeLocalScoreRecord(757, "Ann Caller"));
  std::filesystem::create_directories(file("data"));
  std::ofstream(file("data/talvenik.scores"), std::ios::binary)
      << puzzle::encodeScoreFile(won, puzzle::ProtocolConstants{}.scoreKey);

  DoorProcess second;
  std::string cfg = fileContents((buildDir() / "TALVENIK.CFG").string());
  second.writeFile("TALVENIK.CFG", "Second Board" + cfg.substr(cfg.find_first_of("\r\n")));
  startOnPtys(second);
  SKIP_WITHOUT_DIALOGUE(second);
  expectPictureShown();
  press("Space");
  ASSERT_TRUE(pane_->waitFor("00:00:0", seconds(20)));
  press("q");
  // The closing screen shows the time (the door's last line, which follows
  // its key, takes the client back to the board's terminal).
  EXPECT_TRUE(pane_->waitFor("Ann Caller", seconds(60))) << pane_->capture();
  closeTheSession(second);
  const puzzle::ScoreTables there =
      puzzle::readScoreFile(second.readFile("UTIL5.TB"), puzzle::ProtocolConstants{}.scoreKey);
  EXPECT_EQ(won.table[0], there.table[0]);
}

}  // namespace
}  // namespace talvenik::tests
