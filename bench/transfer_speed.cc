// Speed of XMODEM transfers over a kernel pty: the door's side sending to
// lrzsz's rx and receiving from its sx, and lrzsz's sx to rx on the same
// kind of line for comparison, each far end behind a relay; and the door
// sending over a socket that speaks telnet, the relay decoding it.
//
//   transfer_speed [SIZE [RUNS]]     (default 1048576 bytes, 5 runs)
//
// Prints every run's time, then for each pair the microseconds per block
// between the first and the last block (the fixed waits before the first
// request and after the end left out), the system calls per block of each
// end (one further run under strace, when it is installed), and the ratios
// door / lrzsz.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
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

enum Pair { kDoorSends, kDoorReceives, kLrzszOnly, kDoorSendsTelnet, kPairs };
const char* const kLabels[] = {"door sendFile -> rx", "sx -> door receiveFile",
                               "sx -> rx (lrzsz both ends)", "door sendFile -> rx, telnet"};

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

// One transfer of the pair with the data in dir/data; what arrived in
// dir/got. pids, when given, gets the door's and the far ends' process ids.
Run runPair(Pair pair, const fs::path& dir, size_t size, std::string* pids) {
  Run run;
  const std::string data = (dir / "data").string();
  const std::string got = (dir / "got").string();
  fs::remove(got);
  tests::PtyPair pty;
  int sockets[2] = {-1, -1};
  tests::RelayResult relayed;
  const auto start = std::chrono::steady_clock::now();
  if (pair == kLrzszOnly) {
    tests::LrzszProgram rx({"rx", "-X", "-U", "-q", "-c", got});
    tests::LrzszProgram sx({"sx", "-X", "-q", data});
    if (pids) *pids = std::to_string(sx.pid()) + " " + std::to_string(rx.pid());
    const int slave = open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
    tests::RelayOptions receiving;
    receiving.announce = false;
    receiving.doorReceives = false;
    receiving.limit = std::chrono::milliseconds(120000);
    tests::RelayResult rxEnd;
    std::thread receiver([&] { rxEnd = tests::relay(slave, rx, receiving); });
    tests::RelayOptions sending = receiving;
    sending.doorReceives = true;
    relayed = tests::relay(pty.master, sx, sending);
    receiver.join();
    close(slave);
    run.ok = relayed.status == 0 && rxEnd.status == 0;
  } else {
    platform::HostPlatform host("/proc/self/exe");
    toolbox::FileLayer files(host.files());
    display::DirectVideo video(host);
    serial::SerialDriver serial(host);
    const bool telnet = pair == kDoorSendsTelnet;
    if (telnet && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) return run;
    setenv("TALVENIK_COM1",
           telnet ? ("telnet:fd:" + std::to_string(sockets[0])).c_str() : pty.slave.c_str(), 1);
    setenv("TALVENIK_RECEIVE_LIMIT", std::to_string(size + 128).c_str(), 1);
    serial.openPort("COM1:19200,N,8,1,RB1024,RTS");
    const bool doorSends = pair != kDoorReceives;
    tests::LrzszProgram far(doorSends ? std::vector<std::string>{"rx", "-X", "-U", "-q", "-c", got}
                                      : std::vector<std::string>{"sx", "-X", "-q", data});
    if (pids) *pids = std::to_string(getpid()) + " " + std::to_string(far.pid());
    tests::RelayOptions options;
    options.doorReceives = !doorSends;
    if (doorSends) options.doorOpens = data;
    options.limit = std::chrono::milliseconds(120000);
    options.telnet = telnet;
    std::thread farEnd(
        [&] { relayed = tests::relay(telnet ? sockets[1] : pty.master, far, options); });
    const transfer::TransferServices services{serial, files, video, host};
    mark(kBegin);
    const bool complete =
        doorSends ? transfer::sendFile(services, data, {}) == transfer::SendResult::kComplete
                  : transfer::receiveFile(services, got, {}) == transfer::ReceiveResult::kComplete;
    mark(kEnd);
    farEnd.join();
    serial.closePort();
    run.ok = complete && relayed.status == 0;
  }
  for (int fd : sockets) {
    if (fd >= 0) close(fd);
  }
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
  // The door's pid is the process's; sx sends in the two other pairs.
  if (doorFirst) return {calls(first, true), calls(second, false)};
  if (doorSecond) return {calls(second, false), calls(first, true)};
  return {calls(first, false), calls(second, false)};
}

}  // namespace

int main(int argc, char** argv) {
  if (!tests::onPath("sx") || !tests::onPath("rx")) {
    std::puts("lrzsz's sx and rx are not installed");
    return 1;
  }
  // The counted run of one pair, under strace.
  if (argc == 5 && std::string(argv[1]) == "--one") {
    std::string pids;
    const Run run =
        runPair(static_cast<Pair>(std::stoi(argv[2])), argv[4], std::stoul(argv[3]), &pids);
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
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 31 + i / 251);
  std::ofstream(dir / "data", std::ios::binary) << data;

  double medianMicros[kPairs] = {};
  int failed = 0;
  for (int p = 0; p < kPairs; ++p) {
    std::vector<double> micros;
    for (int r = 0; r < runs; ++r) {
      const Run run = runPair(static_cast<Pair>(p), dir, size, nullptr);
      std::printf("%-28s %s %10.0f bytes/s (%.2f s)\n", kLabels[p], run.ok ? "ok    " : "FAILED",
                  static_cast<double>(size) / run.seconds, run.seconds);
      std::fflush(stdout);
      if (run.ok) micros.push_back(run.microsPerBlock);
      failed += run.ok ? 0 : 1;
    }
    std::sort(micros.begin(), micros.end());
    medianMicros[p] = micros.empty() ? 0 : micros[micros.size() / 2];
  }
  std::printf("\nper block (median of the runs, first to last block):\n");
  for (int p = 0; p < kPairs; ++p) std::printf("  %-28s %8.1f us\n", kLabels[p], medianMicros[p]);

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
  std::printf("\nratios door / lrzsz:\n");
  if (medianMicros[2] > 0) {
    std::printf("  time per block, door sending:    %.2f\n", medianMicros[0] / medianMicros[2]);
    std::printf("  time per block, door receiving:  %.2f\n", medianMicros[1] / medianMicros[2]);
  }
  if (calls[0].first > 0 && calls[2].first > 0 && calls[2].second > 0) {
    std::printf("  calls per block, door sending:   %.2f (sx %.2f)\n",
                calls[0].first / calls[2].first, calls[2].first);
    std::printf("  calls per block, door receiving: %.2f (rx %.2f)\n",
                calls[1].second / calls[2].second, calls[2].second);
  }
  fs::remove_all(dir);
  return failed == 0 ? 0 : 1;
}
