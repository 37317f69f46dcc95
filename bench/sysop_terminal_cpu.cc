// CPU used by the built door while it waits for its caller's client with a
// sysop's terminal of its own (a pty), in two cases: a key pressed there
// that the wait has no use for, and that terminal hung up (it is not the
// door's controlling terminal, so no SIGHUP tells the door). The door waits in the remote dialogue
// when this build has one (after the activation word and the title it sends its version and waits
// for the client's "ver"), else in the activation wait; the line says which.
//
//   build/bench/sysop_terminal_cpu [seconds]
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "tests/door_process.h"

namespace {

using namespace std::chrono_literals;
using talvenik::tests::DoorProcess;

// The door's CPU time so far, in seconds; negative when it has ended.
double cpuSeconds(pid_t pid) {
  clockid_t clock;
  timespec ts{};
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &ts) != 0) return -1;
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Reads what the door draws on the sysop's terminal, so that it never
// blocks there, until the terminal is hung up.
class Drain {
 public:
  explicit Drain(int fd)
      : thread_([this, fd] {
          char buffer[4096];
          while (!stop_) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) == 1 && read(fd, buffer, sizeof buffer) <= 0) return;
          }
        }) {}
  ~Drain() { stop(); }
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct Waiting {
  bool started = false;
  bool inDialogue = false;
};

// Starts a door and brings it to a wait for its client: past the activation
// word when the door then waits for a reply, else in the countdown.
Waiting bringToAWait(DoorProcess& door, bool activate) {
  Waiting w;
  door.writeDropFile();
  door.start();
  if (!door.readUntil("\x1b[17C60", 5s).ends_with("\x1b[17C60")) return w;
  w.started = true;
  if (!activate) return w;
  door.send("TBOXRUN");
  door.readUntil("TBOXGO", 3s);
  // After the title the door sends its version and waits for the client's
  // "ver"; a build without the dialogue returns to the board instead.
  w.inDialogue = door.readUntil("0.1\xE1", 30s).ends_with("0.1\xE1");
  return w;
}

// CPU seconds the door uses in the given time once action has been done.
double measure(DoorProcess& door, int seconds, const std::function<void()>& action) {
  action();
  std::this_thread::sleep_for(200ms);  // the action's own effect is not the wait
  const double before = cpuSeconds(door.pid());
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double after = cpuSeconds(door.pid());
  if (door.waitForExit(10ms) != -1) return -1;
  return before < 0 || after < 0 ? -1 : after - before;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  // The door is the one built beside this program, wherever it is run from.
  setenv("TALVENIK_BUILD_DIR",
         std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().c_str(), 0);
  bool allLow = true;
  for (const char* what : {"a key on the sysop's keyboard", "the sysop's terminal hung up"}) {
    const bool key = what[0] == 'a';
    double cpu = -1;
    const char* where = "activation wait";
    for (bool activate : {true, false}) {
      DoorProcess door;
      const int sysop = door.giveSysopTerminal();
      Drain drain(sysop);
      const Waiting w = bringToAWait(door, activate);
      if (!w.started) {
        std::printf("the door did not start: no measurement\n");
        return 1;
      }
      if (activate && !w.inDialogue) continue;  // no remote dialogue in this build
      if (w.inDialogue) where = "remote dialogue";
      cpu = measure(door, seconds, [&] {
        if (key) {
          if (write(sysop, "a", 1) != 1) std::printf("the key was not sent\n");
        } else {
          drain.stop();
          door.hangUpSysopTerminal();
        }
      });
      break;
    }
    if (cpu < 0) {
      std::printf("%s: the door ended during the wait\n", what);
      allLow = false;
      continue;
    }
    const double per10 = cpu * 10.0 / seconds;
    std::printf("%s, door in its %s: %.4f CPU s per 10 s of waiting\n", what, where, per10);
    allLow = allLow && per10 < 0.01;
  }
  return allLow ? 0 : 1;
}
