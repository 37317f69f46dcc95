// CPU used by the built door while it waits for the caller's client: the
// door runs on a kernel pty for the given seconds of its countdown, then the
// client sends the activation word; the door's user and system time are
// read from the kernel once it has ended.
//
//   build/bench/activation_wait_cpu [seconds]
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "tests/door_process.h"

int main(int argc, char** argv) {
  using namespace std::chrono_literals;
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  talvenik::tests::DoorProcess door;
  door.writeDropFile();
  door.start();
  door.readUntil("\x1b[17C60", 5s);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  door.send("TBOXRUN");
  door.readUntil("TBOXGO", 3s);
  door.hangUp();
  if (door.waitForExit(5s) != 0) {
    std::fprintf(stderr, "the door did not end\n");
    return 1;
  }
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                     usage.ru_stime.tv_usec / 1e6;
  std::printf("door waiting %d s for the activation word: %.3f CPU seconds\n", seconds, cpu);
  return cpu < 0.05 ? 0 : 1;
}
