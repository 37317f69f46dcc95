// The built talvenik-client in play, against a scripted door on a kernel
// pty, its own terminal a second pty that this program types into:
//   - its CPU while it idles in the door's game for the given seconds (the
//     clock in the hole ticking), which should stay under 0.01 s per 10 s;
//   - the time from a key on its terminal to the door's acknowledgement
//     shown on its screen (the direction arrow redrawn), median and worst of
//     40 keys;
//   - its peak memory (VmHWM).
//
//   build/bench/client_play [idle seconds]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/scripted_door.h"
#include "puzzle/activation_box.h"
#include "puzzle/protocol_constants.h"
#include "puzzle/scramble.h"

namespace {

using namespace talvenik;
using Clock = std::chrono::steady_clock;

int openMaster(std::string* slave) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
  *slave = ptsname(master);
  return master;
}

// Time on the CPU, from the scheduler's nanosecond count (the tick-based
// counts of /proc/PID/stat move in 10 ms steps).
double cpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  double nanoseconds = 0;
  in >> nanoseconds;
  return nanoseconds / 1e9;
}

// A field of /proc/PID/status, such as "VmHWM".
std::string statusField(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(name + ":", 0) == 0) return line.substr(name.size() + 1);
  }
  return "?";
}

// Reads and drops what the client draws on its terminal.
void drain(int fd, std::atomic<bool>& stop) {
  char buffer[4096];
  while (!stop) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) > 0 && read(fd, buffer, sizeof buffer) <= 0) return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int idleSeconds = argc > 1 ? std::atoi(argv[1]) : 10;
  const std::filesystem::path build = std::filesystem::path(argv[0]).parent_path().parent_path();
  const std::filesystem::path client = build / "talvenik-client";
  if (!std::filesystem::exists(client) || !std::filesystem::exists(build / "FIG1.PUZ")) {
    std::printf("client_play: cannot run: %s or its FIG1.PUZ is not built\n", client.c_str());
    return 1;
  }
  char pattern[] = "/tmp/talvenik-client-play-XXXXXX";
  const std::filesystem::path dir = mkdtemp(pattern);
  std::filesystem::create_directory(dir / "door");
  std::filesystem::copy_file(build / "FIG1.PUZ", dir / "door" / "FIG1.PUZ");

  std::string terminalSlave, lineSlave;
  const int terminal = openMaster(&terminalSlave);
  // The caller's terminal is 80 x 25, or the client waits for a larger one.
  const winsize size{25, 80, 0, 0};
  ioctl(terminal, TIOCSWINSZ, &size);
  const int line = openMaster(&lineSlave);
  // Held raw and open: nothing the door sends first is echoed or lost.
  const int lineHold = open(lineSlave.c_str(), O_RDWR | O_NOCTTY);
  termios raw{};
  tcgetattr(lineHold, &raw);
  cfmakeraw(&raw);
  tcsetattr(lineHold, TCSANOW, &raw);

  const std::string screen = (dir / "client.scr").string();
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int tty = open(terminalSlave.c_str(), O_RDWR);
    dup2(tty, 0);
    dup2(tty, 1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    execl(client.c_str(), client.c_str(), "--line", lineSlave.c_str(), "--data-directory",
          dir.c_str(), "--screen", screen.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::atomic<bool> stop{false};
  std::thread drainer(drain, terminal, std::ref(stop));
  auto press = [&](const std::string& bytes) {
    if (write(terminal, bytes.data(), bytes.size()) < 0) std::perror("key");
  };

  const puzzle::ProtocolConstants protocol;
  std::vector<double> latencies;
  double idleCpu = -1;
  long idleWakes = 0;
  std::atomic<bool> played{false};
  {
    client::ScriptedDoor door(line, (dir / "door").string());
    door.run([&](client::ScriptedDoor& d) {
      d.send("\x0c\r\n");
      for (int n = 0; n < puzzle::kActivationBoxLines; ++n) {
        d.send(puzzle::activationBoxLine(n) + "\r\n");
      }
      if (!d.waitFor(protocol.activationWord)) {
        std::printf("no activation word; heard %zu bytes\n", d.heard.size());
        return;
      }
      d.send(protocol.ackWord + "0.1\xE1");
      if (!d.waitFor("ver")) {
        std::printf("no ver\n");
        return;
      }
      d.send("Bench BBS" + std::string(16, ' '));
      if (!d.waitFor("bbs")) {
        std::printf("client_play: the door's step 1 failed\n");
        return;
      }
      d.send("SYNCH");
      d.receiveFile("client.scores");
      d.sendFile("client.scores");
      if (!d.waitFor("NO")) {
        std::printf("client_play: the door's step 2 failed\n");
        return;
      }
      d.send("FIG1.PUZ    ");
      if (!d.waitFor("Puz\xFB")) {
        std::printf("client_play: the door's step 3 failed\n");
        return;
      }
      d.sendFile("FIG1.PUZ");
      d.send("SYNCH");
      if (!d.waitFor("SYNCH")) {
        std::printf("client_play: the door's step 4 failed\n");
        return;
      }
      press(" ");
      if (!d.waitFor(" ")) {
        std::printf("client_play: the door's step 5 failed\n");
        return;
      }
      for (int p = 2; p <= 40; ++p) {
        d.send(puzzle::placementText(p, 41 - p));
        if (!d.waitFor(puzzle::placementEcho(p))) {
          std::printf("client_play: the door's step 6 failed\n");
          return;
        }
      }
      // Idle in the game: only the clock in the hole ticks.
      const double before = cpuSeconds(pid);
      const long wakesBefore = std::atol(statusField(pid, "voluntary_ctxt_switches").c_str());
      d.pause(int64_t{idleSeconds} * 1'000'000);
      idleCpu = cpuSeconds(pid) - before;
      idleWakes = std::atol(statusField(pid, "voluntary_ctxt_switches").c_str()) - wakesBefore;
      // Keys: Down and Right in turn, each redrawing the arrow in the hole
      // (top left, position 1) once its FB has come.
      const int fd = open(screen.c_str(), O_RDONLY);
      auto* cells = static_cast<const uint8_t*>(mmap(nullptr, 4000, PROT_READ, MAP_SHARED, fd, 0));
      for (int i = 0; i < 40; ++i) {
        const bool down = i % 2 == 0;
        uint8_t was[100];
        for (int r = 0; r < 5; ++r) std::memcpy(was + r * 20, cells + r * 160, 20);
        const auto start = Clock::now();
        press(down ? "\x1bOB" : "\x1bOC");  // keypad mode, as curses asks for it
        if (!d.waitFor(down ? "D" : "R")) {
          std::printf("client_play: the door's step 7 failed\n");
          return;
        }
        d.send("\xFB");
        for (;;) {
          bool changed = false;
          for (int r = 0; r < 5 && !changed; ++r)
            changed = std::memcmp(was + r * 20, cells + r * 160, 20) != 0;
          if (changed || Clock::now() - start > std::chrono::seconds(5)) break;
        }
        latencies.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        d.pause(100'000);
      }
      munmap(const_cast<uint8_t*>(cells), 4000);
      close(fd);
      played = true;
    });
    door.join();
  }
  const std::string memory = statusField(pid, "VmHWM");
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  stop = true;
  drainer.join();
  close(lineHold);
  close(terminal);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  if (!played) {
    std::printf("client_play: the game did not get to play\n");
    return 1;
  }
  std::sort(latencies.begin(), latencies.end());
  std::printf("client idle in the game for %d s: %.4f CPU seconds, %ld wake-ups\n", idleSeconds,
              idleCpu, idleWakes);
  std::printf("key to acknowledgement shown, %zu keys on ptys: median %.2f ms, worst %.2f ms\n",
              latencies.size(), latencies[latencies.size() / 2], latencies.back());
  std::printf("client peak memory:%s\n", memory.c_str());
  return idleCpu < 0.01 * idleSeconds / 10.0 + 0.005 ? 0 : 1;
}
