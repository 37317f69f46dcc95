// The caller's line between a terminal and a door, for the tests: a program
// run in a terminal (a tmux pane) that opens a pty for the door and copies
// raw bytes between it and its own terminal, as a modem line would.
//
//   caller_line_relay DIR [BPS]
//
// DIR/pid gets the relay's process id and DIR/line the pty's device name
// once it is open (the door's TALVENIK_COM1). Bytes from the door reach the
// terminal no faster than BPS (10 bits a byte; no limit when 0 or missing),
// read from the pty only as the line delivers them, so that the door meets
// a slow line's back-pressure at the pty. The caller's keys go to the door at once: typed in the
// terminal, or written to the FIFO DIR/keys by the test at the times it
// chooses. DIR/out holds every byte sent to the terminal, DIR/events one
// line a chunk, "out|in MICROSECONDS COUNT" (the monotonic clock that
// std::chrono::steady_clock reads). SIGTERM hangs the line up: the pty is
// closed, the terminal's settings are put back and the relay ends.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

volatile sig_atomic_t hungUp = 0;

void onTerm(int) { hungUp = 1; }

long long nowMicros() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1'000'000 + t.tv_nsec / 1000;
}

bool writeAll(int fd, const char* data, ssize_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, static_cast<size_t>(size));
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    data += n;
    size -= n;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: caller_line_relay DIR [BPS]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const long bps = argc > 2 ? std::atol(argv[2]) : 0;

  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return 1;
  const std::string slave = ptsname(master);

  mkfifo((dir + "/keys").c_str(), 0600);
  // Read and write, so that the FIFO never reads as ended between writers.
  const int keys = open((dir + "/keys").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  FILE* out = std::fopen((dir + "/out").c_str(), "wb");
  FILE* events = std::fopen((dir + "/events").c_str(), "w");
  if (keys < 0 || out == nullptr || events == nullptr) return 1;

  termios saved{};
  const bool terminal = tcgetattr(0, &saved) == 0;
  if (terminal) {
    termios raw = saved;
    cfmakeraw(&raw);
    tcsetattr(0, TCSANOW, &raw);
  }
  struct sigaction action{};
  action.sa_handler = onTerm;
  sigaction(SIGTERM, &action, nullptr);
  signal(SIGHUP, SIG_IGN);

  if (FILE* pid = std::fopen((dir + "/pid").c_str(), "w")) {
    std::fprintf(pid, "%d", static_cast<int>(getpid()));
    std::fclose(pid);
  }
  {
    const std::string temporary = dir + "/line.new";
    FILE* line = std::fopen(temporary.c_str(), "w");
    if (line == nullptr) return 1;
    std::fputs(slave.c_str(), line);
    std::fclose(line);
    std::rename(temporary.c_str(), (dir + "/line").c_str());
  }

  // The line's budget in bytes: it fills at BPS / 10 a second and holds no
  // more than a UART's 16-byte FIFO, so an idle line banks no burst.
  double budget = 16;
  long long last = nowMicros();
  bool doorGone = true;  // no door holds the device (yet)
  char buffer[4096];
  while (!hungUp) {
    const long long now = nowMicros();
    if (bps > 0) {
      budget = std::min(16.0, budget + static_cast<double>(now - last) *
                                          (static_cast<double>(bps) / 10.0) / 1e6);
    }
    last = now;
    const bool mayRead = bps == 0 || budget >= 1;
    pollfd fds[3] = {{0, POLLIN, 0}, {keys, POLLIN, 0}, {master, static_cast<short>(mayRead ? POLLIN : 0), 0}};
    // Until the next byte's worth of the line at the latest.
    const int timeout = mayRead ? 200 : 1 + static_cast<int>(10'000 / bps);
    if (poll(fds, 3, timeout) < 0) continue;
    for (int source = 0; source < 2; ++source) {
      if ((fds[source].revents & (POLLIN | POLLHUP)) == 0) continue;
      const ssize_t n = read(fds[source].fd, buffer, sizeof buffer);
      if (n <= 0) continue;
      std::fprintf(events, "in %lld %zd\n", nowMicros(), n);
      std::fflush(events);
      writeAll(master, buffer, n);
    }
    if ((fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
      const size_t room = bps > 0 ? static_cast<size_t>(budget) : sizeof buffer;
      const ssize_t n = read(master, buffer, std::min(room, sizeof buffer));
      if (n > 0) {
        doorGone = false;
        budget -= static_cast<double>(n);
        writeAll(1, buffer, n);
        std::fwrite(buffer, 1, static_cast<size_t>(n), out);
        std::fflush(out);
        std::fprintf(events, "out %lld %zd\n", nowMicros(), n);
        std::fflush(events);
      } else if (n < 0 && errno == EIO) {
        // The door closed its line; a pty's master reads EIO until the
        // device is opened again, which a door of a later call may do.
        if (!doorGone) {
          std::fprintf(events, "closed %lld 0\n", nowMicros());
          std::fflush(events);
        }
        doorGone = true;
        usleep(20'000);
      }
    }
  }
  close(master);
  std::fprintf(events, "hangup %lld 0\n", nowMicros());
  std::fclose(events);
  std::fclose(out);
  if (terminal) tcsetattr(0, TCSANOW, &saved);
  return 0;
}
