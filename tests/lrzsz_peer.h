// lrzsz's XMODEM programs as the far end of a kernel pty, for the
// interoperability test and the speed harness: the door's side opens the
// slave as its serial line, the far end holds the master.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace talvenik::tests {

// Whether a program of that name is on PATH.
inline bool onPath(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// A pty pair: the far end holds master, slave is the device's path.
struct PtyPair {
  int master = -1;
  std::string slave;

  PtyPair() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    slave = ptsname(master);
    termios raw{};
    tcgetattr(master, &raw);
    cfmakeraw(&raw);
    tcsetattr(master, TCSANOW, &raw);
  }
  ~PtyPair() {
    if (master >= 0) close(master);
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;
};

// Reads fd until the bytes read end with word or the time runs out.
inline bool readUntil(int fd, std::string_view word, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  std::string seen;
  while (!seen.ends_with(word)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char byte;
    if (read(fd, &byte, 1) != 1) return false;
    seen += byte;
  }
  return true;
}

inline void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

// Runs argv with its standard input and output on a socket whose bytes are
// relayed to and from line, its diagnostics thrown away; waits at most
// limit, then kills it. The exit status, or -1. lrzsz flushes its terminal's
// queues when it ends; on the pty itself that would throw away its own last
// ACK before the door has read it, so it gets a socket, as over a modem.
inline int runOnLine(const std::vector<std::string>& argv, int line,
                     std::chrono::milliseconds limit) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, ends[0]);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  if (spawned != 0) {
    close(ends[0]);
    return -1;
  }
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  bool exited = false;
  bool socketOpen = true;
  while (socketOpen) {
    if (!exited && waitpid(pid, &status, WNOHANG) == pid) exited = true;
    if (!exited && std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      close(ends[0]);
      return -1;
    }
    pollfd fds[2] = {{line, POLLIN, 0}, {ends[0], POLLIN, 0}};
    if (poll(fds, 2, 5) <= 0) {
      if (exited) break;
      continue;
    }
    char buffer[4096];
    if (fds[0].revents & POLLIN) {
      const ssize_t n = read(line, buffer, sizeof buffer);
      if (n > 0) writeAll(ends[0], std::string_view(buffer, static_cast<size_t>(n)));
    }
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      const ssize_t n = read(ends[0], buffer, sizeof buffer);
      if (n > 0)
        writeAll(line, std::string_view(buffer, static_cast<size_t>(n)));
      else
        socketOpen = false;
    }
  }
  close(ends[0]);
  if (!exited) waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace talvenik::tests
