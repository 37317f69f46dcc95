// Speed of XMODEM transfers over a kernel pty: the door's side sending to
// lrzsz's rx and receiving from its sx, and lrzsz's own sx and rx in the
// door's place on the same path for comparison: one end on the pty's
// device, the other behind one relay on its master; and the door sending
// over a socket that speaks telnet, the relay decoding it. Also the path's
// bare round trip: a block's 133 bytes one way and one byte back, with no
// protocol at either end, the floor for a stop-and-wait protocol. Every
// end, the door's and the bare round trip's too, is a process of its own
// (this program started again for the door's and the bare round trip's
// ends); the relay is this process's thread for every pair alike.
//
//   transfer_speed [SIZE [RUNS]]     (default 1048576 bytes, 5 runs)
//
// Prints every run's time, then for each pair the microseconds per block
// between the first and the last block (the fixed waits before the first
// request and after the end left out), the system calls per block of each
// end (one further run under strace, when it is installed), and the ratios
// door / lrzsz in the same place and door / bare round trip.
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "display/direct_video.h"
#include "platform/host_platform.h"
#include "serial/port_driver.h"
#include "tests/lrzsz_peer.h"
#include "toolbox/file_layer.h"
#include "transfer/file_transfer.h"

using namespace talvenik;
namespace fs = std::filesystem;

namespace {

// The door's end and lrzsz's in the same place: on the pty's device, the
// far end behind the relay.
enum Pair { kDoorSends, kDoorReceives, kSxOnPty, kRxOnPty, kDoorSendsTelnet, kPairs };
const char* const kLabels[] = {"door sendFile -> rx", "sx -> door receiveFile",
                               "sx (on the pty) -> rx", "sx -> rx (on the pty)",
                               "door sendFile -> rx, telnet"};
// The lrzsz pair that stands in the door's place for a pair of the door.
Pair anchorOf(Pair pair) { return pair == kDoorReceives ? kRxOnPty : kSxOnPty; }

// A block on the line: SOH, number, its complement, 128 bytes, the CRC.
constexpr size_t kBlockBytes = 133;
// Bare round trips a block beyond which a program is stalled, not slow.
constexpr double kStalled = 3;

struct Run {
  bool ok = false;
  double seconds = 0;
  double microsPerBlock = 0;
};

std::string readWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Marks in a system-call trace where the door's transfer begins and ends.
void mark(const char* what) { access(what, F_OK); }
constexpr const char* kBegin = "/talvenik-transfer-begins";
constexpr const char* kEnd = "/talvenik-transfer-ends";

// Starts a program in a process of its own with standard input and output
// on the line: the terminal device (and no controlling terminal of its
// own), or the socket when one is given; diagnostics thrown away. ready,
// when given, becomes the program's descriptor 3.
pid_t spawnOnLine(const std::vector<std::string>& argv, const std::string& device, int socket = -1,
                  int ready = -1) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (socket >= 0) {
    posix_spawn_file_actions_adddup2(&actions, socket, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, device.c_str(), O_RDWR | O_NOCTTY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, 0, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (ready >= 0) posix_spawn_file_actions_adddup2(&actions, ready, 3);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

// The exit status of a process that ran to its end; -1 otherwise.
int exitStatusOf(pid_t pid) {
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The door's end of a transfer, in a process of its own as lrzsz's are:
// the line opened through the door's platform and serial driver, a byte on
// descriptor 3 once it is open (the far end's first bytes must not meet a
// device still in its default mode), then the file sent or received. 0
// when the transfer completed, 1 when not, 2 when the line did not open.
int doorEnd(bool sends, const std::string& line, const std::string& file, size_t size) {
  setenv("TALVENIK_COM1", line.c_str(), 1);
  setenv("TALVENIK_RECEIVE_LIMIT", std::to_string(size + 128).c_str(), 1);
  platform::HostPlatform host("/proc/self/exe");
  toolbox::FileLayer files(host.files());
  display::DirectVideo video(host);
  serial::SerialDriver serial(host);
  serial.openPort("COM1:19200,N,8,1,RB1024,RTS");
  if (serial.lastSerialError() != serial::kSerialOk) return 2;
  if (write(3, "o", 1) != 1) return 2;
  close(3);
  const transfer::TransferServices services{serial, files, video, host};
  mark(kBegin);
  const bool complete =
      sends ? transfer::sendFile(services, file, {}) == transfer::SendResult::kComplete
            : transfer::receiveFile(services, file, {}) == transfer::ReceiveResult::kComplete;
  mark(kEnd);
  serial.closePort();
  return complete ? 0 : 1;
}

// The far end of the bare round trip: one byte back for every block's
// bytes that came, until the line closes.
int answerBlocks() {
  char buffer[4096];
  size_t held = 0;
  for (;;) {
    const ssize_t n = read(0, buffer, sizeof buffer);
    if (n <= 0) return 0;
    held += static_cast<size_t>(n);
    for (; held >= kBlockBytes; held -= kBlockBytes) {
      if (write(1, "\x06", 1) != 1) return 1;
    }
  }
}

// The near end of the bare round trip, in a process of its own on the
// device: a block's bytes written on the raw line, one byte read back, as
// many times as asked; the microseconds a round (all the rounds' time over
// their number) written to the result file. 0 when every round came back.
int writeBlocks(int blocks, const std::string& result) {
  termios raw{};
  if (tcgetattr(0, &raw) != 0) return 1;
  cfmakeraw(&raw);
  tcsetattr(0, TCSANOW, &raw);
  const std::string block(kBlockBytes, '\x55');
  int rounds = 0;
  const auto start = std::chrono::steady_clock::now();
  for (; rounds < blocks; ++rounds) {
    tests::writeAll(0, block);
    char answer = 0;
    if (read(0, &answer, 1) != 1) break;
  }
  const auto end = std::chrono::steady_clock::now();
  if (rounds != blocks) return 1;
  std::ofstream(result) << std::chrono::duration<double, std::micro>(end - start).count() / blocks;
  return 0;
}

// The bare round trip of the path in microseconds a block, taken as the
// transfers' time per block is: the near end on the device, the far end's
// one byte read back through the relay. Negative when the path failed.
double bareRoundTrip(const char* self, int blocks, const fs::path& dir) {
  tests::PtyPair pty;
  const std::string result = (dir / "bare").string();
  fs::remove(result);
  tests::LrzszProgram far({self, "--answer-blocks"});
  const pid_t near =
      spawnOnLine({self, "--write-blocks", std::to_string(blocks), result}, pty.slave);
  tests::RelayOptions options;
  options.announce = false;
  options.doorReceives = false;
  options.limit = std::chrono::milliseconds(60000);
  std::atomic<bool> done = false;
  options.doorDone = &done;
  tests::RelayResult relayed;
  std::thread farEnd([&] { relayed = tests::relay(pty.master, far, options); });
  const int status = exitStatusOf(near);
  done = true;
  farEnd.join();
  double micros = -1;
  if (status == 0) std::ifstream(result) >> micros;
  return micros;
}

// One transfer of the pair with the data in dir/data; what arrived in
// dir/got. Either end is a process of its own: the one in the door's place
// on the pty's device (or the telnet socket), the other behind the relay,
// this process's thread. pids, when given, gets the sender's and the
// receiver's process ids, the door's first when it is in the pair.
Run runPair(Pair pair, const char* self, const fs::path& dir, size_t size, std::string* pids) {
  Run run;
  const std::string data = (dir / "data").string();
  const std::string got = (dir / "got").string();
  fs::remove(got);
  const bool door = pair == kDoorSends || pair == kDoorReceives || pair == kDoorSendsTelnet;
  const bool telnet = pair == kDoorSendsTelnet;
  // Whether the end in the door's place sends.
  const bool placedSends = pair != kDoorReceives && pair != kRxOnPty;
  tests::PtyPair pty;
  int sockets[2] = {-1, -1};
  int ready[2] = {-1, -1};
  if (telnet && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) return run;
  if (door && pipe2(ready, O_CLOEXEC) != 0) return run;
  const std::vector<std::string> rxArgs = {"rx", "-X", "-U", "-q", "-c", got};
  const std::vector<std::string> sxArgs = {"sx", "-X", "-q", data};
  const std::vector<std::string> placedArgs =
      door          ? std::vector<std::string>{self,
                                               "--door",
                                      placedSends ? "send" : "receive",
                                      telnet ? "telnet:fd:0" : pty.slave,
                                      placedSends ? data : got,
                                               std::to_string(size)}
      : placedSends ? sxArgs
                    : rxArgs;
  const auto start = std::chrono::steady_clock::now();
  const pid_t placed = spawnOnLine(placedArgs, pty.slave, sockets[0], ready[1]);
  for (int* fd : {&sockets[0], &ready[1]}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  // The door's line is open (or it failed) before the relay speaks on it.
  char opened = 0;
  const bool lineOpen = !door || read(ready[0], &opened, 1) == 1;
  if (ready[0] >= 0) close(ready[0]);
  tests::LrzszProgram far(placedSends ? rxArgs : sxArgs);
  if (pids) {
    // In the pairs of lrzsz alone the sender is first.
    const pid_t first = door || placedSends ? placed : far.pid();
    *pids = std::to_string(first) + " " + std::to_string(first == placed ? far.pid() : placed);
  }
  tests::RelayOptions options;
  options.announce = door;
  options.doorReceives = !placedSends;
  if (door && placedSends) {
    options.doorOpens = data;
    options.doorProcess = placed;
  }
  options.telnet = telnet;
  options.limit = std::chrono::milliseconds(120000);
  std::atomic<bool> done = false;
  options.doorDone = &done;
  tests::RelayResult relayed;
  if (lineOpen) {
    std::thread farEnd(
        [&] { relayed = tests::relay(telnet ? sockets[1] : pty.master, far, options); });
    const int status = exitStatusOf(placed);
    done = true;
    farEnd.join();
    // rx on a pty flushes its terminal's queues as it ends, which may throw
    // its last ACK away (sx then waits on, and the relay ends it): for rx
    // on the pty the file it wrote is what counts.
    run.ok = status == 0 && (pair == kRxOnPty || relayed.status == 0);
  } else {
    exitStatusOf(placed);
  }
  if (sockets[1] >= 0) close(sockets[1]);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::string expected = readWhole(dir / "data");
  expected.resize((size + 127) / 128 * 128, '\x1A');
  run.ok = run.ok && readWhole(got) == expected;
  const double blocks = static_cast<double>((size + 127) / 128);
  run.microsPerBlock =
      std::chrono::duration<double, std::micro>(relayed.lastFromSender - relayed.firstFromSender)
          .count() /
      blocks;
  return run;
}

// System calls in one process's trace: the door's between its marks, a far
// end's from its first use of the line on.
long countCalls(const fs::path& trace, bool door) {
  std::ifstream in(trace);
  std::string line;
  long count = 0;
  bool counting = !door;
  bool started = door;
  while (std::getline(in, line)) {
    if (line.starts_with("---") || line.starts_with("+++")) continue;
    if (door) {
      if (line.find(kBegin) != std::string::npos) counting = true;
      if (line.find(kEnd) != std::string::npos) break;
    } else if (!started) {
      started = line.starts_with("read(0") || line.starts_with("write(1");
      if (!started) continue;
    }
    if (counting) ++count;
  }
  return count;
}

// System calls per block of the two ends of the pair (sender first), from
// one run of this program under strace; negative when that cannot be done.
std::pair<double, double> callsPerBlock(Pair pair, const char* self, size_t size,
                                        const fs::path& dir) {
  if (!tests::onPath("strace")) return {-1, -1};
  const fs::path traces = dir / "traces";
  fs::remove_all(traces);
  fs::create_directories(traces);
  const std::string command = "strace -f -ff -qq -o " + (traces / "t").string() + " " + self +
                              " --one " + std::to_string(pair) + " " + std::to_string(size) + " " +
                              dir.string() + " > " + (dir / "pids").string();
  if (std::system(command.c_str()) != 0) return {-1, -1};
  long first = 0;
  long second = 0;
  std::istringstream pids(readWhole(dir / "pids"));
  pids >> first >> second;
  const double blocks = static_cast<double>((size + 127) / 128);
  const bool doorFirst = pair == kDoorSends || pair == kDoorSendsTelnet;
  const bool doorSecond = pair == kDoorReceives;
  auto calls = [&](long pid, bool door) {
    return static_cast<double>(countCalls(traces / ("t." + std::to_string(pid)), door)) / blocks;
  };
  // The door's pid is the process's; in the pairs of lrzsz alone sx is first.
  if (doorFirst) return {calls(first, true), calls(second, false)};
  if (doorSecond) return {calls(second, false), calls(first, true)};
  return {calls(first, false), calls(second, false)};
}

}  // namespace

int main(int argc, char** argv) {
  // The ends this program starts of itself.
  if (argc == 2 && std::string(argv[1]) == "--answer-blocks") return answerBlocks();
  if (argc == 6 && std::string(argv[1]) == "--door")
    return doorEnd(std::string(argv[2]) == "send", argv[3], argv[4], std::stoul(argv[5]));
  if (argc == 4 && std::string(argv[1]) == "--write-blocks")
    return writeBlocks(std::stoi(argv[2]), argv[3]);
  if (!tests::onPath("sx") || !tests::onPath("rx")) {
    std::puts("lrzsz's sx and rx are not installed");
    return 1;
  }
  // The counted run of one pair, under strace.
  if (argc == 5 && std::string(argv[1]) == "--one") {
    std::string pids;
    const Run run = runPair(static_cast<Pair>(std::stoi(argv[2])), argv[0], argv[4],
                            std::stoul(argv[3]), &pids);
    std::printf("%s\n", pids.c_str());
    return run.ok ? 0 : 1;
  }
  const size_t size = argc > 1 ? std::stoul(argv[1]) : 1048576;
  const int runs = argc > 2 ? std::stoi(argv[2]) : 5;
  if (size == 0 || runs < 1) {
    std::puts("usage: transfer_speed [SIZE [RUNS]] with SIZE above 0 (sx sends no empty file)");
    return 2;
  }
  const fs::path dir = fs::temp_directory_path() / ("talvenik-speed-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string data(size, '\0');
  // No XON or XOFF: rx on the pty sets software flow control on its
  // terminal, which would take them out of the blocks and stop its ACKs.
  // The same data for every pair.
  for (size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<char>(i * 31 + i / 251);
    data[i] = byte == '\x11' || byte == '\x13' ? '\x12' : byte;
  }
  std::ofstream(dir / "data", std::ios::binary) << data;

  // The pairs in turn, round after round, so that a change in the machine's
  // load falls on all of them alike.
  std::vector<double> micros[kPairs];
  int failed = 0;
  for (int r = 0; r < runs; ++r) {
    for (int p = 0; p < kPairs; ++p) {
      const Run run = runPair(static_cast<Pair>(p), argv[0], dir, size, nullptr);
      std::printf("%-28s %s %10.0f bytes/s (%.2f s)\n", kLabels[p], run.ok ? "ok    " : "FAILED",
                  static_cast<double>(size) / run.seconds, run.seconds);
      std::fflush(stdout);
      if (run.ok) micros[p].push_back(run.microsPerBlock);
      failed += run.ok ? 0 : 1;
    }
  }
  double medianMicros[kPairs] = {};
  for (int p = 0; p < kPairs; ++p) {
    std::sort(micros[p].begin(), micros[p].end());
    medianMicros[p] = micros[p].empty() ? 0 : micros[p][micros[p].size() / 2];
  }
  // The bare round trip as many times as a transfer has blocks, in the
  // median of as many runs.
  const int bareBlocks = static_cast<int>((size + 127) / 128);
  std::vector<double> bares;
  for (int r = 0; r < runs; ++r) {
    if (const double b = bareRoundTrip(argv[0], bareBlocks, dir); b > 0) bares.push_back(b);
  }
  std::sort(bares.begin(), bares.end());
  const double bare = bares.empty() ? -1 : bares[bares.size() / 2];
  std::printf("\nper block (median of the runs, first to last block):\n");
  for (int p = 0; p < kPairs; ++p) std::printf("  %-28s %8.1f us\n", kLabels[p], medianMicros[p]);
  if (bare > 0) {
    std::printf("  %-28s %8.1f us (%d rounds a run)\n", "bare round trip, 133 bytes", bare,
                bareBlocks);
  } else {
    std::printf("  bare round trip: the path failed\n");
  }

  std::pair<double, double> calls[kPairs];
  for (int p = 0; p < kPairs; ++p)
    calls[p] = callsPerBlock(static_cast<Pair>(p), argv[0], size, dir);
  if (calls[0].first < 0) {
    std::printf("\nsystem calls per block: strace is not installed or cannot trace here\n");
  } else {
    std::printf("\nsystem calls per block (sender, receiver):\n");
    for (int p = 0; p < kPairs; ++p) {
      std::printf("  %-28s %6.2f %6.2f\n", kLabels[p], calls[p].first, calls[p].second);
    }
  }
  std::printf("\nratios, each on the same path:\n");
  for (const Pair door : {kDoorSends, kDoorReceives}) {
    const Pair anchor = anchorOf(door);
    const char* way = door == kDoorSends ? "door sending  " : "door receiving";
    if (medianMicros[door] <= 0 || medianMicros[anchor] <= 0) {
      std::printf("  %s: no ratio, a run of %s or of %s failed every time\n", way, kLabels[door],
                  kLabels[anchor]);
      continue;
    }
    // A program that takes several round trips a block is stalled by
    // something of its own on this line (rx on a pty may wait for a read's
    // time-out when a block comes in two pieces): no anchor for the door.
    if (bare > 0 && medianMicros[anchor] > kStalled * bare) {
      std::printf(
          "  %s: no ratio to lrzsz, %s stalls here (%.0f us a block, %.1f bare round "
          "trips); / bare round trip: %.2f\n",
          way, kLabels[anchor], medianMicros[anchor], medianMicros[anchor] / bare,
          medianMicros[door] / bare);
      continue;
    }
    std::printf("  %s / lrzsz in its place: %.2f per block", way,
                medianMicros[door] / medianMicros[anchor]);
    if (bare > 0) std::printf(", / bare round trip: %.2f", medianMicros[door] / bare);
    std::printf("\n");
  }
  if (calls[0].first > 0 && calls[kSxOnPty].first > 0 && calls[kRxOnPty].second > 0) {
    std::printf("  calls per block, door sending:   %.2f (sx %.2f)\n",
                calls[kDoorSends].first / calls[kSxOnPty].first, calls[kSxOnPty].first);
    std::printf("  calls per block, door receiving: %.2f (rx %.2f)\n",
                calls[kDoorReceives].second / calls[kRxOnPty].second, calls[kRxOnPty].second);
  }
  fs::remove_all(dir);
  return failed == 0 ? 0 : 1;
}
