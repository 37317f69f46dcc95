// Many nodes of one board at once: IDLE doors waiting for their callers'
// programs and PLAYING doors whose callers win a scripted game, all of one
// installation, each started from a node directory of its own. Prints the
// doors' CPU and resident memory, and whether the ten best of the times
// played are the score file's table.
//
// The slow-disk round (SYNC_MS above 0): every fsync of every door takes
// SYNC_MS milliseconds more (a preloaded shim), and the PLAYING callers make
// their winning moves at the same moment. Doors the lock keeps past its
// bound keep their wins; one more door is then started, as the board's next
// caller, and the ten best are checked once its start-up has published them.
//
//   build/bench/nodes IDLE PLAYING [SYNC_MS]   (from build/, or with
//                                               TALVENIK_BUILD_DIR set)
#include <unistd.h>

#include <algorithm>
#include <latch>
#include <mutex>
#include <thread>

#include "bench/door_rounds.h"

using namespace talvenik;
using namespace talvenik::bench;
using Clock = std::chrono::steady_clock;

namespace {

// CPU seconds a process has used so far (user and system), or -1.
double cpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) {
      stime = std::stol(field);
      break;
    }
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

int main(int argc, char** argv) {
  const int idle = argc > 1 ? std::max(0, std::atoi(argv[1])) : 200;
  const int playing = argc > 2 ? std::max(0, std::atoi(argv[2])) : 50;
  const int syncMs = argc > 3 ? std::max(0, std::atoi(argv[3])) : 0;
  std::map<std::string, std::string> settings;
  if (syncMs > 0) {
    if (!present(TALVENIK_SLOW_SYNC)) {
      std::printf("nodes: cannot run a slow disk: no %s\n", TALVENIK_SLOW_SYNC);
      return 1;
    }
    settings["LD_PRELOAD"] = TALVENIK_SLOW_SYNC;
    settings["TALVENIK_BENCH_SYNC_MS"] = std::to_string(syncMs);
  }
  if (!present(tests::buildDir() / "talvenik")) {
    std::printf("nodes: cannot run: no talvenik in %s (run it from build/)\n",
                tests::buildDir().c_str());
    return 1;
  }
  tests::DoorProcess installation;
  const fs::path dir = installation.dir();
  std::vector<std::unique_ptr<tests::DoorProcess>> doors;
  for (int n = 0; n < idle + playing; ++n) {
    const fs::path node = dir / ("node" + std::to_string(n));
    fs::create_directory(node);
    doors.push_back(std::make_unique<tests::DoorProcess>(dir, node));
    char name[32];
    std::snprintf(name, sizeof name, "%s %03d", n < idle ? "Waiting" : "Player", n);
    doors.back()->writeDropFile("COM1:", "3600", name, std::to_string(n + 1));
    doors.back()->start(settings);
  }
  std::vector<pid_t> pids;
  for (const auto& door : doors) pids.push_back(door->pid());

  // The idle doors' CPU and memory while the others play.
  std::vector<double> idleCpuBefore;
  for (int n = 0; n < idle; ++n) idleCpuBefore.push_back(cpuSeconds(pids[n]));
  const auto began = Clock::now();

  std::mutex mutex;
  int completed = 0;
  std::vector<double> playingCpu(static_cast<size_t>(playing), 0);
  std::vector<long> playingPeak(static_cast<size_t>(playing), 0);
  int failed = 0;
  std::vector<std::thread> games;
  // On the slow disk, every winning move at the same moment.
  std::latch arrived(playing);
  std::latch go(1);
  std::thread starter([&] {
    if (syncMs > 0) arrived.wait();
    go.count_down();
  });
  for (int i = 0; i < playing; ++i) {
    games.emplace_back([&, i] {
      tests::DoorProcess& door = *doors[static_cast<size_t>(idle + i)];
      const pid_t pid = door.pid();
      std::atomic<bool> done{false};
      std::thread sampler([&] {
        while (!done) {
          const double cpu = cpuSeconds(pid);
          const long peak = door.memoryKib("VmHWM");
          if (cpu >= 0) playingCpu[static_cast<size_t>(i)] = cpu;
          playingPeak[static_cast<size_t>(i)] = std::max(playingPeak[static_cast<size_t>(i)], peak);
          std::this_thread::sleep_for(100ms);
        }
      });
      try {
        // Each game's time in a band of 100 seconds of its own: game i is
        // the i-th best.
        bool counted = false;
        try {
          playWin(door, 3000 + 100 * i, [&] {
            counted = true;
            arrived.count_down();
            go.wait();
          });
        } catch (...) {
          if (!counted) arrived.count_down();
          throw;
        }
        std::lock_guard<std::mutex> guard(mutex);
        ++completed;
      } catch (const std::exception& error) {
        std::lock_guard<std::mutex> guard(mutex);
        ++failed;
        std::printf("  game %d: %s\n", i, error.what());
      }
      door.waitForExit(10s);
      done = true;
      sampler.join();
    });
  }
  for (std::thread& game : games) game.join();
  starter.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - began).count();

  double idleCpu = 0;
  long idleRss = 0;
  int idleAlive = 0;
  for (int n = 0; n < idle; ++n) {
    const double now = cpuSeconds(pids[static_cast<size_t>(n)]);
    if (now < 0) continue;
    ++idleAlive;
    idleCpu += now - idleCpuBefore[static_cast<size_t>(n)];
    idleRss += doors[static_cast<size_t>(n)]->memoryKib("VmRSS");
  }
  double playCpu = 0;
  long playPeak = 0;
  for (int i = 0; i < playing; ++i) {
    playCpu += playingCpu[static_cast<size_t>(i)];
    playPeak = std::max(playPeak, playingPeak[static_cast<size_t>(i)]);
  }

  // Wins kept from the lock: the board's next caller's door publishes them
  // as it starts.
  const std::string log = readAll(dir / "ERROR.LOG");
  int gaveUp = 0;
  for (size_t at = 0; (at = log.find("Sharing conflict", at)) != std::string::npos; ++at) ++gaveUp;
  const size_t keptBefore = keptWins(dir).size();
  if (keptBefore > 0) {
    tests::DoorProcess next(dir, dir / "node0");
    next.writeDropFile("COM1:", "3600", "Next Caller", "1");
    next.start();
    const auto giveUp = Clock::now() + 30s;
    while (!keptWins(dir).empty() && Clock::now() < giveUp) std::this_thread::sleep_for(10ms);
  }

  // The ten best of the times played are the table, whoever published last.
  const puzzle::ScoreTables disk = tablesOf(dir);
  int lost = 0;
  const int best = std::min(playing, 10);
  for (int i = 0; i < best; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Player %03d", idle + i);
    const bool held = std::any_of(disk.table.begin(), disk.table.end(), [&](const std::string& r) {
      return r.find(name) != std::string::npos;
    });
    lost += !held;
  }
  std::printf(
      "nodes: %d idle + %d playing doors on one installation, %.1f s of play\n"
      "  idle doors: %d still waiting, %.3f%% CPU each, %.2f MiB resident each\n"
      "  playing doors: %.3f CPU seconds per game, peak %.2f MiB resident\n"
      "  times played %d (%d games failed); the %d best all in UTIL5.TB: %s (%d lost); "
      "ERROR.LOG %s%s\n",
      idle, playing, seconds, idleAlive, idleAlive ? 100.0 * idleCpu / idleAlive / seconds : 0.0,
      idleAlive ? static_cast<double>(idleRss) / idleAlive / 1024 : 0.0,
      playing ? playCpu / playing : 0.0, static_cast<double>(playPeak) / 1024, completed, failed,
      best, lost == 0 ? "yes" : "no", lost, log.empty() ? "empty" : "has lines",
      syncMs > 0 ? ("\n  slow disk (every fsync " + std::to_string(syncMs) +
                    " ms more, the winning moves at once): " + std::to_string(gaveUp) +
                    " doors gave up on the lock and kept their wins, " +
                    std::to_string(keptBefore) + " kept wins left for the next start, " +
                    std::to_string(keptWins(dir).size()) + " after it")
                       .c_str()
                 : "");
  return 0;
}
