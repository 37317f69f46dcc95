// How signals end the built door, or do not: the sysop's own terminal (a
// tmux pane) hanging up while the caller is on a pty of their own, a
// board's SIGHUP while the sysop's terminal is there, and a local game told
// to end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <thread>

#include "tests/door_process.h"
#include "tests/tmux_pane.h"

namespace talvenik::tests {
namespace {

using namespace std::chrono_literals;

const std::string kCountdown = "\x1b[11H\x1b[17C";
const std::string kLastLine = "\x1b[23H\x1b[0CReturning to ";

// Reads a descriptor until the bytes read hold expected, or the time-out.
std::string readUntil(int fd, const std::string& expected, std::chrono::milliseconds timeout) {
  std::string got;
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (got.find(expected) == std::string::npos && std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

// The door runs in a tmux pane, the sysop's terminal; the caller is on a pty
// of their own. The pane goes (its terminal hangs up, and the door gets
// SIGHUP): the caller's countdown goes on, and their ESC still gets the
// last line.
TEST(SysopTerminalHangsUp, TheCallersSessionGoesOn) {
  if (!TmuxPane::available()) GTEST_SKIP() << "tmux is not installed";
  DoorProcess door;
  door.writeDropFile();
  const int caller = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(caller, 0);
  ASSERT_EQ(0, grantpt(caller));
  ASSERT_EQ(0, unlockpt(caller));
  const std::string slave = ptsname(caller);
  auto pane = std::make_unique<TmuxPane>(
      "sysop-hangup", "cd " + door.dir().string() + " && TALVENIK_COM1=" + slave + " ./talvenik");
  ASSERT_TRUE(pane->waitFor("60 seconds to activate", 10s)) << pane->capture();
  ASSERT_NE(std::string::npos, readUntil(caller, kCountdown + "58", 10s).find(kCountdown + "58"));

  pane.reset();  // the sysop's terminal is gone
  const std::string after = readUntil(caller, kCountdown + "55", 10s);
  EXPECT_NE(std::string::npos, after.find(kCountdown + "55")) << "the countdown stopped";
  ASSERT_EQ(1, write(caller, "\x1b", 1));
  const std::string last = readUntil(caller, kLastLine, 10s);
  EXPECT_NE(std::string::npos, last.find(kLastLine)) << last;
  close(caller);
}

// Exit status of the door once it ends within the time, draining the
// sysop's terminal meanwhile; -1 when it runs on.
int exitStatus(DoorProcess& door, int sysop, std::chrono::milliseconds timeout) {
  int status = -1;
  for (auto end = std::chrono::steady_clock::now() + timeout;
       status == -1 && std::chrono::steady_clock::now() < end;) {
    if (sysop >= 0) readUntil(sysop, "\xff-never-sent", 20ms);
    status = door.waitForExit(30ms);
  }
  return status;
}

// A SIGHUP while the sysop's terminal is there is the caller's (the board
// says they hung up): the session ends in order, status 0. So is one that
// comes seconds after the sysop's terminal hung up, whose own SIGHUP the
// door rode out.
TEST(SysopTerminalHangsUp, ABoardsSigHupStillEndsTheSession) {
  {
    DoorProcess door;
    door.writeDropFile();
    const int sysop = door.giveSysopTerminal();
    door.start();
    ASSERT_TRUE(door.readUntil(kCountdown + "60", 10s).ends_with(kCountdown + "60"));
    door.signal(SIGHUP);
    EXPECT_EQ(0, exitStatus(door, sysop, 5s));
  }
  DoorProcess door;
  door.writeDropFile();
  const int sysop = door.giveSysopTerminal();
  door.start();
  ASSERT_TRUE(door.readUntil(kCountdown + "60", 10s).ends_with(kCountdown + "60"));
  readUntil(sysop, "60", 5s);
  door.hangUpSysopTerminal();
  door.signal(SIGHUP);  // the terminal's, as its shell passes it on
  EXPECT_TRUE(door.readUntil(kCountdown + "58", 5s).ends_with(kCountdown + "58"));
  door.readUntil(kCountdown + "54", 10s);
  door.signal(SIGHUP);  // the caller's
  EXPECT_EQ(0, exitStatus(door, -1, 5s));
}

// A local game (COM0:) in the sysop's terminal, told to end by a signal
// during play: status 0 and the terminal as it was found.
TEST(LocalGameEndedBySignal, ExitsZeroWithTheTerminalRestored) {
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(number);
    DoorProcess door;
    door.writeDropFile("COM0:");
    door.startOnOwnTerminal({{"TALVENIK_SCREEN", (door.dir() / "screen").string()}});
    // The picture waits for its key; then play.
    bool prompted = false;
    for (int i = 0; i < 400 && !prompted; ++i) {
      door.readFor(50ms);
      const std::string cells = door.readFile("screen");
      std::string row25;
      for (int c = 0; c < 80 && cells.size() == 4000; ++c) row25 += cells[(24 * 80 + c) * 2];
      prompted = row25.find("Press any key to continue.") != std::string::npos;
    }
    ASSERT_TRUE(prompted);
    door.send(" ");
    door.readFor(500ms);
    const int slave = open(door.slaveName().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios t{};
    ASSERT_EQ(0, tcgetattr(slave, &t));
    ASSERT_FALSE(t.c_lflag & ICANON) << "raw while the game runs";
    door.signal(number);
    int status = -1;
    for (int i = 0; i < 100 && status == -1; ++i) {
      door.readFor(50ms);
      status = door.waitForExit(50ms);
    }
    EXPECT_EQ(0, status);
    EXPECT_EQ(0, door.endingSignal());
    ASSERT_EQ(0, tcgetattr(slave, &t));
    EXPECT_TRUE(t.c_lflag & ICANON);
    EXPECT_TRUE(t.c_lflag & ECHO);
    close(slave);
  }
}

}  // namespace
}  // namespace talvenik::tests
