// lrzsz's XMODEM programs as the far end of the door's line, for the
// interoperability tests and the speed harness. The program is started
// first, before any announcement, with its standard input and output on a
// socket (lrzsz flushes its terminal's queues when it ends; on a pty that
// would throw away its own last ACK before the door has read it). A relay
// does the far end's side of the announcement on the door's line, then
// passes bytes both ways, optionally through telnet and with damage.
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

// libtelnet.h uses size_t without including its definition.
// clang-format off
#include <stddef.h>
#include <libtelnet.h>
// clang-format on

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace talvenik::tests {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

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

inline void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 100);
      continue;
    }
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

// A program started at once with standard input and output on a socket and
// its diagnostics thrown away.
class LrzszProgram {
 public:
  explicit LrzszProgram(const std::vector<std::string>& argv) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const int spawned = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    if (spawned != 0) {
      pid_ = -1;
      close(ends[0]);
      return;
    }
    socket_ = ends[0];
  }
  ~LrzszProgram() {
    kill9();
    if (socket_ >= 0) close(socket_);
  }
  LrzszProgram(const LrzszProgram&) = delete;
  LrzszProgram& operator=(const LrzszProgram&) = delete;

  bool started() const { return socket_ >= 0; }
  int socket() const { return socket_; }
  pid_t pid() const { return pid_; }
  // True once it has exited; status() then is its exit status (-1 when it
  // was killed or did not start).
  bool poll() {
    if (pid_ > 0 && !exited_ && waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
    return exited_ || pid_ <= 0;
  }
  void kill9() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status_, 0);
      exited_ = true;
      killed_ = true;
    }
  }
  int status() const {
    if (pid_ <= 0 || killed_ || !exited_) return -1;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

 private:
  pid_t pid_ = -1;
  int socket_ = -1;
  int status_ = 0;
  bool exited_ = false;
  bool killed_ = false;
};

// Damage done to the bytes going one way: each byte is dropped, changed or
// held back (it and all after it) with these chances, and at least spacing
// bytes lie between two damaged ones.
struct Faults {
  double drop = 0;
  double corrupt = 0;
  double delay = 0;
  milliseconds delayBy{150};
  size_t spacing = 0;
  bool any() const { return drop + corrupt + delay > 0; }
};

struct RelayOptions {
  bool doorReceives = true;  // the far end sends: it announces "send" first
  bool announce = true;      // false: bytes go both ways from the start
  // The file the door opens once it has taken the "rec" answer (door
  // sending): the far end's first request is held until then, or the door's
  // clearing of its buffer after the answer could take it.
  std::string doorOpens;
  pid_t doorProcess = 0;  // the door's process when not this one
  bool telnet = false;    // the door's line speaks telnet
  uint32_t seed = 0;
  Faults toDoor;
  Faults toProgram;
  milliseconds limit{30000};
  // The door's first requests of this many C are not passed on (a far end
  // that does not know the CRC).
  int swallowRequests = 0;
  // Set by the door's side once its transfer has returned: the program is
  // then ended (it may wait on for a transfer the door has given up).
  const std::atomic<bool>* doorDone = nullptr;
  // Called (door sending) when the program asks for a first block with C
  // although the door has sent one, before that C reaches the door. The C
  // must come more than half a second after the program had the door's
  // last bytes, so that it is the program's word on the block and did not
  // cross it. The program then still waits for a first block it can take,
  // and asks with nothing but C, every few seconds until it gives up, over
  // a minute later; the door, waiting for the answer to its block, does not
  // take C as one and sends nothing more before its own time-out.
  std::function<void()> onStuck;
};

struct RelayResult {
  int status = -1;  // the program's exit status; -1 killed at the limit
  bool announced = false;
  // When bytes of the sending side first and last went through.
  Clock::time_point firstFromSender{};
  Clock::time_point lastFromSender{};
  int damaged = 0;
};

// Whether the process (0: this one) has the file open.
inline bool processHolds(const std::string& file, pid_t process = 0) {
  std::error_code error;
  const std::filesystem::path wanted = std::filesystem::canonical(file, error);
  if (error) return false;
  const std::string fds =
      process == 0 ? "/proc/self/fd" : "/proc/" + std::to_string(process) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
    std::error_code ignored;
    if (std::filesystem::read_symlink(entry.path(), ignored) == wanted) return true;
  }
  return false;
}

// One direction of the relay: what waits to go out, each byte with the
// moment it may.
class Lane {
 public:
  Lane(const Faults& faults, std::mt19937& random, int* damaged)
      : faults_(faults), random_(random), damaged_(damaged) {}

  void push(std::string_view bytes, Clock::time_point now) {
    std::uniform_real_distribution<double> chance(0, 1);
    for (char c : bytes) {
      ++sinceDamage_;
      if (faults_.any() && sinceDamage_ > faults_.spacing) {
        const double r = chance(random_);
        if (r < faults_.drop) {
          damage();
          continue;
        }
        if (r < faults_.drop + faults_.corrupt) {
          damage();
          c = static_cast<char>(c ^ static_cast<char>(1 + random_() % 255));
        } else if (r < faults_.drop + faults_.corrupt + faults_.delay) {
          damage();
          heldUntil_ = std::max(heldUntil_, now + faults_.delayBy);
        }
      }
      queue_.push_back({std::max(heldUntil_, now), c});
    }
  }
  // The bytes due by now, taken off the queue.
  std::string due(Clock::time_point now) {
    std::string out;
    while (!queue_.empty() && queue_.front().first <= now) {
      out += queue_.front().second;
      queue_.pop_front();
    }
    return out;
  }
  bool empty() const { return queue_.empty(); }
  // Milliseconds until the next byte is due (0 now, -1 none).
  int nextDueIn(Clock::time_point now) const {
    if (queue_.empty()) return -1;
    const auto left =
        std::chrono::duration_cast<milliseconds>(queue_.front().first - now).count() + 1;
    return static_cast<int>(std::max<long>(0, left));
  }

 private:
  void damage() {
    sinceDamage_ = 0;
    ++*damaged_;
  }
  const Faults& faults_;
  std::mt19937& random_;
  int* damaged_;
  std::deque<std::pair<Clock::time_point, char>> queue_;
  Clock::time_point heldUntil_{};
  size_t sinceDamage_ = 0;
};

// The far end's side of the line: the announcement, then bytes both ways
// until the program has ended and its last bytes are with the door. A
// program that failed has the relay send CAN, so that the door ends now
// instead of at its own time limit.
inline RelayResult relay(int line, LrzszProgram& program, const RelayOptions& options) {
  RelayResult result;
  std::mt19937 random(options.seed);
  Lane toDoor(options.toDoor, random, &result.damaged);
  Lane toProgram(options.toProgram, random, &result.damaged);
  const auto end = Clock::now() + options.limit;

  // Telnet on the door's line: bytes from the door are decoded, bytes to it
  // encoded, negotiations answered (binary both ways).
  struct Telnet {
    std::string data;  // decoded from the door
    std::string out;   // to write to the door
  } tn;
  static const telnet_telopt_t kOptions[] = {{TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
                                             {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
                                             {-1, 0, 0}};
  telnet_t* telnet = nullptr;
  if (options.telnet) {
    telnet = telnet_init(
        kOptions,
        [](telnet_t*, telnet_event_t* event, void* self) {
          auto* t = static_cast<Telnet*>(self);
          if (event->type == TELNET_EV_DATA) t->data.append(event->data.buffer, event->data.size);
          if (event->type == TELNET_EV_SEND) t->out.append(event->data.buffer, event->data.size);
        },
        0, &tn);
  }
  auto toLine = [&](std::string_view bytes) {
    if (telnet == nullptr) return writeAll(line, bytes);
    telnet_send(telnet, bytes.data(), bytes.size());
    writeAll(line, tn.out);
    tn.out.clear();
  };
  auto fromLine = [&](std::string_view raw) {
    if (telnet == nullptr) return std::string(raw);
    telnet_recv(telnet, raw.data(), raw.size());
    writeAll(line, tn.out);
    tn.out.clear();
    std::string data;
    data.swap(tn.data);
    return data;
  };

  // The announcement: the program waits meanwhile, its output held.
  std::string heard;
  const std::string_view expected = options.doorReceives ? "rec" : "send";
  if (options.doorReceives && options.announce) toLine("send");
  bool forwarding = !options.announce;
  int swallowed = 0;
  Clock::time_point doorDoneAt{};
  bool doorSentBlock = false;
  bool stuck = false;
  Clock::time_point lastToProgram{};
  bool programOpen = true;
  char buffer[4096];
  for (;;) {
    const auto now = Clock::now();
    // A program still running two seconds after the door ended waits for
    // nothing that will come; a stuck one, from the door's end on.
    if (options.doorDone != nullptr && *options.doorDone && doorDoneAt == Clock::time_point{}) {
      doorDoneAt = now;
    }
    const milliseconds linger(stuck ? 0 : 2000);
    if (now > end || (doorDoneAt != Clock::time_point{} && now > doorDoneAt + linger)) {
      program.kill9();
      break;
    }
    if (!forwarding && heard.ends_with(expected)) {
      if (!options.doorReceives) {
        toLine("rec");
        while (!options.doorOpens.empty() &&
               !processHolds(options.doorOpens, options.doorProcess) && Clock::now() < end) {
          usleep(50);
        }
      }
      forwarding = true;
      result.announced = true;
    }
    if (std::string out = toDoor.due(now); !out.empty()) toLine(out);
    if (std::string out = toProgram.due(now); !out.empty()) {
      writeAll(program.socket(), out);
      lastToProgram = now;
    }
    if (!programOpen && toDoor.empty()) break;

    int timeout = 5;
    for (int due : {toDoor.nextDueIn(now), toProgram.nextDueIn(now)}) {
      if (due >= 0) timeout = std::min(timeout, due);
    }
    pollfd fds[2] = {{line, POLLIN, 0}, {program.socket(), POLLIN, 0}};
    const int count = forwarding && programOpen ? 2 : 1;
    if (::poll(fds, static_cast<nfds_t>(count), timeout) < 0) continue;
    const auto at = Clock::now();
    if (fds[0].revents & POLLIN) {
      const ssize_t n = read(line, buffer, sizeof buffer);
      if (n > 0) {
        std::string decoded = fromLine(std::string_view(buffer, static_cast<size_t>(n)));
        if (!forwarding) {
          heard += decoded;
          // What came after the announcement in the same read goes on.
          const size_t after = heard.find(expected);
          if (after != std::string::npos && heard.size() > after + expected.size()) {
            toProgram.push(heard.substr(after + expected.size()), at);
            heard.resize(after + expected.size());
          }
        } else {
          std::string data = std::move(decoded);
          while (swallowed < options.swallowRequests && !data.empty() && data[0] == 'C') {
            data.erase(0, 1);
            ++swallowed;
          }
          if (!options.doorReceives) {
            if (result.firstFromSender == Clock::time_point{}) result.firstFromSender = at;
            result.lastFromSender = at;
            if (!data.empty()) doorSentBlock = true;
          }
          toProgram.push(data, at);
        }
      }
    }
    if (count == 2 && (fds[1].revents & (POLLIN | POLLHUP))) {
      const ssize_t n = read(program.socket(), buffer, sizeof buffer);
      if (n > 0) {
        if (options.doorReceives) {
          if (result.firstFromSender == Clock::time_point{}) result.firstFromSender = at;
          result.lastFromSender = at;
        } else if (options.onStuck && doorSentBlock && toProgram.empty() &&
                   at - lastToProgram > milliseconds(500) &&
                   std::string_view(buffer, static_cast<size_t>(n)).find('C') !=
                       std::string_view::npos) {
          stuck = true;
          options.onStuck();
        }
        toDoor.push(std::string_view(buffer, static_cast<size_t>(n)), at);
      } else {
        programOpen = false;
      }
    }
    if (!forwarding && program.poll()) programOpen = false;
  }
  while (!program.poll()) usleep(1000);
  result.status = program.status();
  if (result.status != 0) toLine(std::string(10, '\x18'));
  if (telnet != nullptr) telnet_free(telnet);
  return result;
}

}  // namespace talvenik::tests
