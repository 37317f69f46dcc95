// The host platform on the real kernel: the program's path from argv[0],
// which lines are the door's own terminal, a sysop's terminal that hangs up.
#include "platform/host_platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "platform/scratch_directory.h"

namespace talvenik::platform {
namespace {

namespace fs = std::filesystem;

// PATH for the time of one test.
class PathSetting {
 public:
  explicit PathSetting(const std::string& value) {
    if (const char* old = getenv("PATH")) old_ = old;
    setenv("PATH", value.c_str(), 1);
  }
  ~PathSetting() { setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

// A door started by its bare name is where its starter found it: the path
// the kernel executed. Without that path, a program of that name on PATH
// counts only when it is the one that runs (a board may exec the door by its
// full path with argv[0] only its bare name).
TEST(HostPlatformProgramPath, BareNameIsThePathExecutedElseTheRunningProgramUnlessPathHasIt) {
  ScratchDirectory scratch;
  const std::string running = fs::read_symlink("/proc/self/exe").string();
  fs::create_directories(scratch.path("other"));
  scratch.writeFile("other/talvenik", "#!/bin/sh\n");
  fs::permissions(scratch.path("other/talvenik"), fs::perms::owner_all);
  fs::create_directories(scratch.path("linked"));
  fs::create_symlink(running, scratch.path("linked/talvenik"));

  struct Case {
    const char* path;
    std::string argv0;
    std::string expected;
    std::string executed = "";
  };
  const std::string linked = scratch.path("linked/talvenik");
  const Case cases[] = {
      {"empty", "talvenik", running},
      {"other", "talvenik", running},
      {"other:linked", "talvenik", linked},
      {"other", "", running},
      // A link started by its path keeps the link's directory.
      {"other", linked, linked},
      // The starter's PATH, or its full path, is not the door's PATH.
      {"other", "talvenik", linked, linked},
      {"empty", "talvenik", linked, linked},
      {"other:linked", "talvenik", fs::current_path().string() + "/other/talvenik",
       "other/talvenik"},
  };
  for (const Case& c : cases) {
    std::string dirs;
    for (std::string rest = c.path; !rest.empty();) {
      const size_t colon = rest.find(':');
      dirs += (dirs.empty() ? "" : ":") + scratch.path(rest.substr(0, colon));
      rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    }
    PathSetting path(dirs);
    EXPECT_EQ(c.expected, programPathOf(c.argv0, c.executed)) << c.path << " " << c.argv0;
  }
}

struct Pty {
  int master = -1;
  std::string slave;
};

Pty openPty() {
  Pty pty;
  pty.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty.master >= 0 && grantpt(pty.master) == 0 && unlockpt(pty.master) == 0) {
    pty.slave = ptsname(pty.master);
  }
  return pty;
}

// Runs body in a child process of a session of its own, with the terminal
// ctty (a path, or none when empty) controlling it and the terminal stdio
// as its standard input and output, while this process runs meanwhile.
// Returns what body returned, and -1 as text when the child died.
std::string inChild(
    const std::string& ctty, const std::string& stdio, const std::function<std::string()>& body,
    const std::function<void()>& meanwhile = [] {}) {
  int out[2];
  if (pipe(out) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    // Out of the way of the descriptors body sets up.
    const int answer = fcntl(out[1], F_DUPFD_CLOEXEC, 100);
    setsid();
    if (!ctty.empty()) ioctl(open(ctty.c_str(), O_RDWR), TIOCSCTTY, 0);
    const int terminal = open(stdio.c_str(), O_RDWR | O_NOCTTY);
    dup2(terminal, 0);
    dup2(terminal, 1);
    const std::string result = body();
    if (write(answer, result.data(), result.size()) < 0) _exit(1);
    _exit(0);
  }
  close(out[1]);
  meanwhile();
  std::string result;
  char buffer[256];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) result.append(buffer, n);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? result : "-1";
}

// The sysop's screen is never drawn on the caller's line, however the line
// is named: by its path, through a link, as /dev/tty, as a descriptor that
// duplicates standard input, behind telnet.
TEST(HostPlatformOwnTerminal, LinesAreComparedByDeviceWithStdioAndTheControllingTerminal) {
  const Pty controlling = openPty();
  const Pty stdio = openPty();
  const Pty other = openPty();
  ASSERT_FALSE(controlling.slave.empty() || stdio.slave.empty() || other.slave.empty());
  ScratchDirectory scratch;
  fs::create_symlink(stdio.slave, scratch.path("modem"));
  const std::vector<std::pair<std::string, bool>> cases = {
      {controlling.slave, true},
      {stdio.slave, true},
      {scratch.path("modem"), true},
      {"/dev/tty", true},
      {"fd:0", true},
      {"fd:7", true},
      {"telnet:fd:7", true},
      {"stdio", true},
      {other.slave, false},
      {"fd:8", false},
      {"fd:99", false},
      {"tcp:127.0.0.1:1", false},
      {scratch.path("missing"), false},
  };
  const std::string answers = inChild(controlling.slave, stdio.slave, [&] {
    dup2(0, 7);
    int pair[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
    dup2(pair[0], 8);
    std::string result;
    for (const auto& c : cases) result += lineIsOwnTerminal(c.first) ? '1' : '0';
    return result;
  });
  ASSERT_EQ(cases.size(), answers.size()) << answers;
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(cases[i].second, answers[i] == '1') << cases[i].first;
  }
  for (const Pty& pty : {controlling, stdio, other}) close(pty.master);
}

// A sysop's terminal that hangs up without a SIGHUP reaching the door (not
// its controlling terminal) reports the hang-up on every poll: the console
// lets it go, and a wait waits again.
TEST(HostPlatformOwnTerminal, ATerminalThatHangsUpIsLetGo) {
  const Pty sysop = openPty();
  ASSERT_FALSE(sysop.slave.empty());
  int ready[2];
  ASSERT_EQ(0, pipe(ready));
  // The child draws its first screen; the test reads it, then hangs up.
  const auto hangUp = [&] {
    fcntl(sysop.master, F_SETFL, O_NONBLOCK);
    for (;;) {
      char buffer[4096];
      while (read(sysop.master, buffer, sizeof buffer) > 0) {
      }
      pollfd fds[2] = {{ready[0], POLLIN, 0}, {sysop.master, POLLIN, 0}};
      if (poll(fds, 2, 5000) <= 0 || (fds[0].revents & POLLIN)) break;
    }
    close(sysop.master);
  };
  const std::string result = inChild(
      "", sysop.slave,
      [&] {
        close(sysop.master);  // the test's alone, or closing it hangs nothing up
        setenv("TERM", "xterm-256color", 1);
        HostPlatform platform("");
        platform.setCallerLine(std::nullopt);
        const bool shown = platform.console().waitDescriptor() >= 0;
        if (write(ready[1], "r", 1) != 1) return std::string("no pipe");
        const Micros deadline = platform.now() + 300'000;
        int passes = 0;
        while (platform.now() < deadline) {
          platform.wait(deadline);
          ++passes;
        }
        return std::string(shown ? "shown " : "headless ") + std::to_string(passes) + " " +
               (platform.console().terminalLost() ? "lost" : "kept");
      },
      hangUp);
  close(ready[0]);
  close(ready[1]);
  EXPECT_TRUE(result.starts_with("shown ")) << result;
  EXPECT_TRUE(result.ends_with(" lost")) << result;
  const int passes = std::atoi(result.substr(result.find(' ') + 1).c_str());
  EXPECT_LE(passes, 3) << result;
}

}  // namespace
}  // namespace talvenik::platform
