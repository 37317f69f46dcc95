// What the built door leaves on the board's descriptors and terminals, on a
// kernel pty and a socket.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <map>
#include <string>
#include <vector>

#include "tests/door_process.h"

namespace talvenik::tests {
namespace {

using namespace std::chrono_literals;

const std::string kCountdownStart = "\x1b[11H\x1b[17C60";

// A door started by hand in a terminal that is also the caller's line, by
// whatever name the line is given: the caller sees the door's own bytes
// and nothing of the sysop's screen.
TEST(DoorOnItsOwnTerminal, TheSysopsScreenIsNotDrawnOnTheCallersLine) {
  const std::vector<std::map<std::string, std::string>> lines = {
      {{"TALVENIK_COM1", "/dev/tty"}},
      {{"TALVENIK_COM1", "fd:3"}},
      {{"TALVENIK_COM1", "telnet:fd:0"}},
      {{"WCBASEID", "2A8"}, {"WCIRQID", "5"}, {"TALVENIK_PORT_2A8", "/dev/tty"}},
  };
  for (const auto& settings : lines) {
    const std::string name = settings.rbegin()->second;
    DoorProcess door;
    door.writeDropFile();
    door.startOnOwnTerminal(settings);
    std::string got = door.readUntil(kCountdownStart, 5s);
    EXPECT_TRUE(got.ends_with(kCountdownStart)) << name;
    EXPECT_EQ(std::string::npos, got.find("\x1b[?1049h")) << name << ": " << got.substr(0, 40);
    EXPECT_EQ(std::string::npos, got.find("\x1b[0;")) << name << ": colours drawn";
    door.send("\x1b");
    got = door.readFor(300ms);
    EXPECT_EQ(std::string::npos, got.find("\x1b[?1049l")) << name;
  }
}

// A board that starts the door by its bare name, from a node directory:
// execed by its full path, or found on the board's own PATH as a symlink
// into the installation while the door's PATH holds the program's own
// directory. The door finds its installation either way.
TEST(DoorStartedByBareName, FindsItsInstallation) {
  const std::pair<const char*, void (DoorProcess::*)()> starts[] = {
      {"by its full path", &DoorProcess::startByBareName},
      {"through the board's PATH", &DoorProcess::startThroughBoardsPath},
  };
  for (const auto& [name, start] : starts) {
    DoorProcess door;
    door.writeDropFile();
    (door.*start)();
    const std::string got = door.readUntil(kCountdownStart, 5s);
    EXPECT_TRUE(got.ends_with(kCountdownStart)) << name << ": " << got;
    EXPECT_EQ("", door.readFile("node/ERROR.LOG")) << name;
    EXPECT_FALSE(std::filesystem::exists(door.dir() / "games" / "ERROR.LOG")) << name;
  }
}

// A caller's line that does not open, on the real host: one ERROR.LOG line
// naming it and why, and status 0.
TEST(DoorLineThatDoesNotOpen, IsLoggedWithWhy) {
  sockaddr_in address{};
  const int listener = listenOnLoopback(&address);
  const std::string refused = "tcp:127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  close(listener);  // nobody listens there any more
  const std::pair<std::string, std::string> lines[] = {
      {"/nonexistent/ttyS9", "[/nonexistent/ttyS9: no such device]"},
      {refused, "[" + refused + ": connection refused]"},
  };
  for (const auto& [line, logged] : lines) {
    DoorProcess door;
    door.writeDropFile();
    door.start({{"TALVENIK_COM1", line}});
    EXPECT_EQ(0, door.waitForExit(10s)) << line;
    EXPECT_TRUE(door.readFile("ERROR.LOG").ends_with("[001]: " + logged + "\r\n"))
        << door.readFile("ERROR.LOG");
  }
}

// A board that writes speed 0 for a caller on stdio: the line takes what
// the door sends as fast as it can, and the caller gets the box.
TEST(DoorOnStdio, SpeedZeroIsAsFastAsTheLineTakes) {
  DoorProcess door;
  door.writeDropFile("COM1:", "3600", "Ann Caller", "1", "0");
  door.startOnStdio({{"TALVENIK_COM1", "stdio"}});
  const std::string got = door.readUntil(kCountdownStart, 5s);
  EXPECT_TRUE(got.ends_with(kCountdownStart)) << got;
  EXPECT_EQ("", door.readFile("ERROR.LOG"));
}

struct FatalSignal {
  const char* name;
  int number;
};
// Signals that end a process without a word: a user's quit, a board's own
// timers and limits, an abort.
const FatalSignal kFatalSignals[] = {{"SIGQUIT", SIGQUIT},
                                     {"SIGUSR1", SIGUSR1},
                                     {"SIGALRM", SIGALRM},
                                     {"SIGXCPU", SIGXCPU},
                                     {"SIGABRT", SIGABRT}};

TEST(DoorEndedBySignal, TheCallersTerminalGetsItsSettingsBack) {
  for (const FatalSignal& s : kFatalSignals) {
    DoorProcess door;
    door.writeDropFile();
    door.start();
    ASSERT_TRUE(door.readUntil(kCountdownStart, 5s).ends_with(kCountdownStart)) << s.name;
    const int slave = open(door.slaveName().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios t{};
    ASSERT_EQ(0, tcgetattr(slave, &t));
    ASSERT_FALSE(t.c_lflag & ICANON) << "the door's line is raw while it runs";
    door.signal(s.number);
    EXPECT_EQ(-1, door.waitForExit(3s)) << s.name;
    EXPECT_EQ(s.number, door.endingSignal()) << s.name;
    ASSERT_EQ(0, tcgetattr(slave, &t));
    EXPECT_TRUE(t.c_lflag & ICANON) << s.name;
    EXPECT_TRUE(t.c_lflag & ECHO) << s.name;
    EXPECT_TRUE(t.c_oflag & OPOST) << s.name;
    close(slave);
  }
}

TEST(DoorEndedBySignal, TheBoardsEndOfAStdioLineIsBlockingAgain) {
  for (const FatalSignal& s : kFatalSignals) {
    DoorProcess door;
    door.writeDropFile("COM0:");
    door.startOnStdio({{"TALVENIK_COM0", "stdio"}});
    ASSERT_TRUE(door.readUntil(kCountdownStart, 5s).ends_with(kCountdownStart)) << s.name;
    ASSERT_TRUE(fcntl(door.boardEnd(), F_GETFL) & O_NONBLOCK) << "non-blocking while it runs";
    door.signal(s.number);
    EXPECT_EQ(-1, door.waitForExit(3s)) << s.name;
    EXPECT_EQ(s.number, door.endingSignal()) << s.name;
    EXPECT_FALSE(fcntl(door.boardEnd(), F_GETFL) & O_NONBLOCK) << s.name;
  }
}

}  // namespace
}  // namespace talvenik::tests
