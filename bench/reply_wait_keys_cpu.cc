// CPU used by waitForReply while the sysop has pressed a key that the wait
// does not read: the door's terminal and the caller's line are kernel ptys,
// a key is typed before the wait, and the reply comes after the given
// seconds.
//
//   build/bench/reply_wait_keys_cpu [seconds]
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/host_platform.h"
#include "session/caller_waits.h"
#include "session/door.h"

namespace {

int openPty(std::string* slave) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
  *slave = ptsname(master);
  return master;
}

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  std::string terminal;
  std::string line;
  const int keyboard = openPty(&terminal);
  const int caller = openPty(&line);
  if (keyboard < 0 || caller < 0) {
    std::puts("no pty for the sysop's terminal or the caller's line");
    return 1;
  }
  // The sysop's terminal is a pty of our own on standard input and output.
  const int tty = open(terminal.c_str(), O_RDWR);
  dup2(tty, STDIN_FILENO);
  dup2(tty, STDOUT_FILENO);
  setenv("TERM", "xterm", 1);
  setenv("TALVENIK_COM1", line.c_str(), 1);
  // What the console draws goes nowhere.
  std::thread drain([keyboard] {
    char buffer[4096];
    while (read(keyboard, buffer, sizeof buffer) > 0) {
    }
  });
  drain.detach();

  talvenik::platform::HostPlatform platform(argv[0]);
  talvenik::session::Door door(platform);
  door.serial.openPort("COM1:19200,N,8,1,RB1024,RTS");
  door.video.printAt("waiting", 1, 1, 7);
  platform.console().present();
  if (write(keyboard, "k", 1) != 1) return 1;

  std::thread client([&] {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    if (write(caller, "ver", 3) != 3) std::abort();
  });
  const double before = cpuSeconds();
  talvenik::session::waitForReply(door, "ver");
  const double used = cpuSeconds() - before;
  client.join();
  std::fprintf(stderr, "waitForReply %d s with an unread key: %.3f CPU seconds\n", seconds, used);
  return used < 0.01 * seconds / 10 + 0.005 ? 0 : 1;
}
