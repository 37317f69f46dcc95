// How soon waitForReply returns after the last byte of the expected text
// arrives on a kernel pty. The client's side writes the reply from a second
// thread; the door's side is the real host platform and serial driver.
//
//   build/bench/reply_latency [rounds]
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/host_platform.h"
#include "session/caller_waits.h"
#include "session/door.h"

using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return 1;
  setenv("TALVENIK_COM1", ptsname(master), 1);

  talvenik::platform::HostPlatform platform(argv[0]);
  talvenik::session::Door door(platform);
  door.serial.openPort("COM1:19200,N,8,1,RB1024,RTS");
  if (!door.serial.carrierPresent()) {
    std::fprintf(stderr, "the pty did not open as a line\n");
    return 1;
  }

  std::vector<double> micros;
  for (int i = 0; i < rounds; ++i) {
    Clock::time_point sent;
    std::thread client([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      const char reply[] = "..ver";
      sent = Clock::now();
      if (write(master, reply, sizeof reply - 1) != sizeof reply - 1) std::abort();
    });
    talvenik::session::waitForReply(door, "ver");
    const Clock::time_point returned = Clock::now();
    client.join();
    micros.push_back(std::chrono::duration<double, std::micro>(returned - sent).count());
  }
  std::sort(micros.begin(), micros.end());
  std::printf(
      "waitForReply after the reply's last byte, %d rounds: median %.0f us, p99 %.0f us, max %.0f "
      "us\n",
      rounds, micros[micros.size() / 2], micros[micros.size() * 99 / 100], micros.back());
  return micros[micros.size() * 99 / 100] < 1000 ? 0 : 1;
}
