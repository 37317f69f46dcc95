// How soon the door acknowledges a client's command letter on a kernel pty:
// the client's side writes "E" from a second thread; the door's side, the
// real host platform and serial driver in commandInput, notes when its 0xFB
// has gone out. The limits are on that time, from the letter written to the
// acknowledgement written; the round trip back to the client is shown
// beside it, with a bare pty's round trip (an echo thread, no door) for
// comparison: the kernel's part of both.
//
//   build/bench/command_ack_latency [rounds]
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/host_platform.h"
#include "puzzle/commands.h"
#include "session/command_input.h"
#include "session/door.h"

using Clock = std::chrono::steady_clock;

namespace {

double microsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::micro>(to - from).count();
}

struct Figures {
  double median, p99, max;
};

Figures figures(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v[v.size() * 99 / 100], v.back()};
}

// The same exchange with an echo thread in the door's place.
Figures barePtyRoundTrip(int rounds) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return {0, 0, 0};
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  termios raw;
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  std::thread echo([&] {
    unsigned char byte;
    for (int i = 0; i < rounds; ++i) {
      if (read(slave, &byte, 1) != 1) break;
      byte = 0xFB;
      if (write(slave, &byte, 1) != 1) break;
    }
  });
  std::vector<double> micros;
  for (int i = 0; i < rounds; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const Clock::time_point sent = Clock::now();
    unsigned char byte = 0;
    if (write(master, "E", 1) != 1 || read(master, &byte, 1) != 1) break;
    micros.push_back(microsBetween(sent, Clock::now()));
  }
  echo.join();
  close(slave);
  close(master);
  return micros.empty() ? Figures{0, 0, 0} : figures(micros);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::fprintf(stderr, "command_ack_latency: no pty on this machine, cannot run\n");
    return 1;
  }
  setenv("TALVENIK_COM1", ptsname(master), 1);

  talvenik::platform::HostPlatform platform(argv[0]);
  talvenik::session::Door door(platform);
  door.drop.commSpec = "COM1:19200,N,8,1";
  door.config.boardName = "Bench Board";
  door.serial.openPort("COM1:19200,N,8,1,RB1024,RTS");
  if (!door.serial.carrierPresent()) {
    std::fprintf(stderr, "command_ack_latency: the pty did not open as a line, cannot run\n");
    return 1;
  }
  door.sessionEnd = door.secondsNow() + 3600;
  // The sysop's console is made on first use; not inside a measured wait.
  door.keyboard.hasKey();

  std::vector<double> micros;
  std::vector<std::atomic<int64_t>> sentAt(rounds);  // ns on the steady clock; 0: resent
  std::atomic<bool> failed = false;
  int resent = 0;
  std::thread client([&] {
    for (int i = 0; i < rounds && !failed; ++i) {
      // Well after the door's wait has begun (it discards what came before).
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // A letter the door did not take gets no 0xFB: sent again, as a client
      // does, and that round is not counted.
      for (int tries = 0;; ++tries) {
        const Clock::time_point sent = Clock::now();
        sentAt[i] = tries == 0 ? sent.time_since_epoch().count() : 0;
        if (write(master, "E", 1) != 1 || tries == 10) {
          failed = true;
          break;
        }
        unsigned char byte = 0;
        pollfd p{master, POLLIN, 0};
        while (byte != 0xFB && poll(&p, 1, 200) == 1 && read(master, &byte, 1) == 1) {
        }
        if (byte != 0xFB) {
          ++resent;
          continue;
        }
        if (tries == 0) micros.push_back(microsBetween(sent, Clock::now()));
        break;
      }
    }
  });
  const int16_t clockOff = 0;
  std::vector<Clock::time_point> ackAt(rounds);
  for (int i = 0; i < rounds && !failed; ++i) {
    if (talvenik::session::commandInput(door, clockOff, talvenik::puzzle::kPlayLetters, false) !=
        talvenik::puzzle::kCommandMove) {
      failed = true;
    }
    ackAt[i] = Clock::now();  // the 0xFB has been written
  }
  client.join();
  std::vector<double> acknowledged;
  for (int i = 0; i < rounds; ++i) {
    if (const int64_t sent = sentAt[i]; sent != 0) {
      acknowledged.push_back(microsBetween(Clock::time_point(Clock::duration(sent)), ackAt[i]));
    }
  }
  if (failed || micros.empty()) {
    std::fprintf(stderr, "command_ack_latency: the letters were not acknowledged\n");
    return 1;
  }
  const Figures ack = figures(acknowledged);
  const Figures trip = figures(micros);
  const Figures bare = barePtyRoundTrip(rounds);
  std::printf(
      "client letter on a pty to the door's 0xFB written, %d rounds: median %.1f us, p99 %.1f us, "
      "max %.0f us (limits 100 us, 1000 us); back at the client: median %.1f us, p99 %.1f us; "
      "bare pty round trip: median %.1f us, p99 %.1f us; %d letters sent again\n",
      rounds, ack.median, ack.p99, ack.max, trip.median, trip.p99, bare.median, bare.p99, resent);
  return ack.median < 100 && ack.p99 < 1000 ? 0 : 1;
}
