// Many winners at once: N real doors of one installation, their callers
// brought to the last move of a game and sending it at the same moment;
// from the first door's finished publish (its last bulletin renamed into
// place) to the last one's. Beside it the anchor, in the same run: N
// processes doing the same file work with the installation's own code (the
// kept win, then the score file merged and written, the kept wins removed,
// the three bulletins) under a plain blocking lock (flock), released at the
// same moment. Both on the same disk, or both on a slow one (every fsync
// SYNC_MS milliseconds: the doors with a preloaded shim, the anchor with a
// file system that sleeps as long at each sync and each rename, which the
// door's host file system syncs). Also says how many doors gave up on the
// lock and whether the ten best times are all in the score file.
//
//   build/bench/winners [N [SYNC_MS [ROUNDS]]]   (from build/, or with
//                                                 TALVENIK_BUILD_DIR set)
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <latch>
#include <thread>

#include "bench/door_rounds.h"
#include "installation/installation.h"
#include "installation/kept_wins.h"
#include "installation/score_bulletins.h"
#include "platform/faulty_file_system.h"
#include "platform/file_system_posix.h"

using namespace talvenik;
using namespace talvenik::bench;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// The host's files, each sync and each rename (whose directory the host
// file system syncs) first sleeping as a slow disk's flush does.
class SlowDisk : public platform::FaultyFileSystem {
 public:
  SlowDisk(std::unique_ptr<platform::FileSystem> host, int syncMs)
      : FaultyFileSystem(std::move(host)), micros_(syncMs * 1000) {}
  bool sync(int h, platform::FileError* e) override {
    if (micros_ > 0) usleep(static_cast<useconds_t>(micros_));
    return FaultyFileSystem::sync(h, e);
  }
  bool rename(const std::string& f, const std::string& t, platform::FileError* e) override {
    if (micros_ > 0) usleep(static_cast<useconds_t>(micros_));
    return FaultyFileSystem::rename(f, t, e);
  }

 private:
  int micros_;
};

// The bulletins at absolute paths in the installation, so that every node
// writes the same ones, whatever directory it starts from.
void bulletinsInTheInstallation(const fs::path& dir) {
  std::string config = "Talvenik Test Board\r\nunused\r\nunused\r\n30\r\n";
  for (const std::string& name : kBulletins) config += (dir / name).string() + "\r\n";
  config += "unused\r\n";
  std::ofstream(dir / "TALVENIK.CFG", std::ios::binary) << config;
}

char nameBuffer[32];
const char* callerName(int i) {
  std::snprintf(nameBuffer, sizeof nameBuffer, "Winner %03d", i);
  return nameBuffer;
}

// Game i's time: each in a band of its own, the best not the first.
int playedSeconds(int i, int n) { return 3000 + 10 * ((i * 37) % n); }

struct Round {
  double firstToLast = 0;  // ms
  double atCallers = 0;    // ms, first to last score file at the caller
  int published = 0;
  int gaveUp = 0;  // "Sharing conflict" in ERROR.LOG
  int lost = 0;    // of the ten best
  bool failed = false;
};

// Of the ten best times played, how many the score file does not hold (a
// door's time is the time played before and the moment of the last move).
int bestLost(const fs::path& dir, int n) {
  const puzzle::ScoreTables disk = tablesOf(dir);
  int lost = 0;
  for (int rank = 0; rank < std::min(n, 10); ++rank) {
    int i = 0;
    while ((i * 37) % n != rank) ++i;
    const std::string name = callerName(i);
    lost += std::none_of(disk.table.begin(), disk.table.end(), [&](const std::string& record) {
      return record.substr(13, name.size()) == name;
    });
  }
  return lost;
}

int countOf(const std::string& text, const std::string& what) {
  int count = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++count;
  return count;
}

// The anchor: n processes, each keeping its win and then, under flock, the
// file work of a door's publishing with the installation's own functions.
Round anchorRound(int n, int syncMs) {
  tests::DoorProcess installation;
  const fs::path dir = installation.dir();
  bulletinsInTheInstallation(dir);
  const std::string programDir = dir.string() + "/";
  int barrier[2], results[2];
  if (pipe(barrier) != 0 || pipe(results) != 0) return {.failed = true};
  std::vector<pid_t> children;
  for (int i = 0; i < n; ++i) {
    const pid_t child = fork();
    if (child == 0) {
      close(barrier[1]);
      SlowDisk disk(platform::newPosixFileSystem(), syncMs);
      toolbox::FileLayer files(disk);
      installation::DoorConfig config;
      installation::readConfigurationFile(files, programDir, &config);
      std::string bytes;
      installation::readScoreFileBytes(files, programDir, installation::ScoreFileReading::kWhole,
                                       &bytes);
      puzzle::ScoreTables tables = puzzle::readScoreFile(bytes, kProtocol.scoreKey);
      char go;
      (void)!read(barrier[0], &go, 1);  // every child at once, when the parent closes it
      const int seconds = playedSeconds(i, n);
      puzzle::insertScore(tables.table,
                          puzzle::makeScoreRecord(seconds, callerName(i), config.boardName));
      puzzle::insertScore(tables.localTable, puzzle::makeLocalScoreRecord(seconds, callerName(i)));
      installation::keepWin(files, programDir,
                            installation::keptWinName(std::to_string(i), static_cast<uint64_t>(i)),
                            tables, kProtocol.scoreKey);
      const int lock = ::open((dir / "ANCHOR.LCK").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
      flock(lock, LOCK_EX);
      installation::removeLeftoverTemporaries(files, programDir, config.bulletinFiles);
      installation::readScoreFileBytes(files, programDir,
                                       installation::ScoreFileReading::kWhatIsThere, &bytes);
      puzzle::mergeScoreFile(tables, bytes, kProtocol.scoreKey);
      const std::vector<std::string> kept =
          installation::mergeKeptWins(files, programDir, tables, kProtocol.scoreKey);
      files.replaceFile(programDir + "UTIL5.TB",
                        puzzle::encodeScoreFile(tables, kProtocol.scoreKey));
      installation::removeKeptWins(files, programDir, kept);
      installation::writeBulletins(files, programDir, config.bulletinFiles, tables,
                                   installation::bulletinStamp({}, config.boardName));
      const int64_t done = Clock::now().time_since_epoch().count();
      flock(lock, LOCK_UN);
      (void)!write(results[1], &done, sizeof done);
      _exit(0);
    }
    children.push_back(child);
  }
  close(barrier[0]);
  close(results[1]);
  usleep(500'000);  // every child read its files and waits
  close(barrier[1]);
  std::vector<int64_t> ends;
  int64_t done;
  while (read(results[0], &done, sizeof done) == sizeof done) ends.push_back(done);
  close(results[0]);
  for (const pid_t child : children) waitpid(child, nullptr, 0);
  Round round;
  round.published = static_cast<int>(ends.size());
  if (!ends.empty()) {
    const auto [first, last] = std::minmax_element(ends.begin(), ends.end());
    round.firstToLast = static_cast<double>(*last - *first) / 1e6;
  }
  round.lost = bestLost(dir, n);
  return round;
}

// n real doors win at once.
Round doorRound(int n, int syncMs) {
  tests::DoorProcess installation;
  const fs::path dir = installation.dir();
  bulletinsInTheInstallation(dir);
  std::map<std::string, std::string> settings;
  if (syncMs > 0) {
    settings["LD_PRELOAD"] = TALVENIK_SLOW_SYNC;
    settings["TALVENIK_BENCH_SYNC_MS"] = std::to_string(syncMs);
  }
  std::vector<std::unique_ptr<tests::DoorProcess>> doors;
  for (int i = 0; i < n; ++i) {
    const fs::path node = dir / ("node" + std::to_string(i));
    fs::create_directory(node);
    doors.push_back(std::make_unique<tests::DoorProcess>(dir, node));
    doors.back()->writeDropFile("COM1:", "3600", callerName(i), std::to_string(i + 1));
    doors.back()->start(settings);
  }
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  inotify_add_watch(watch, dir.c_str(), IN_MOVED_TO);
  std::latch arrived(n);
  std::latch go(1);
  std::atomic<int> failures{0};
  std::vector<Clock::time_point> received(static_cast<size_t>(n));
  std::vector<std::thread> games;
  for (int i = 0; i < n; ++i) {
    games.emplace_back([&, i] {
      bool counted = false;
      try {
        playWin(
            *doors[static_cast<size_t>(i)], playedSeconds(i, n),
            [&] {
              arrived.count_down();
              counted = true;
              go.wait();
            },
            [&] { received[static_cast<size_t>(i)] = Clock::now(); });
      } catch (const std::exception& error) {
        if (failures++ == 0) std::printf("  (caller %d: %s)\n", i, error.what());
        if (!counted) arrived.count_down();
      }
      doors[static_cast<size_t>(i)]->waitForExit(30s);
    });
  }
  arrived.wait();
  go.count_down();
  std::vector<Clock::time_point> ends;
  const auto giveUp = Clock::now() + 120s;
  alignas(inotify_event) char buffer[8192];
  while (static_cast<int>(ends.size()) < n && Clock::now() < giveUp) {
    pollfd p{watch, POLLIN, 0};
    poll(&p, 1, 100);
    for (ssize_t got; (got = read(watch, buffer, sizeof buffer)) > 0;) {
      const auto now = Clock::now();
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len && std::string(event->name) == kBulletins.back()) ends.push_back(now);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    // Doors that gave up on the lock publish nothing: stop once all ended.
    if (failures + static_cast<int>(ends.size()) >= n) break;
    bool running = false;
    for (const auto& door : doors) running |= kill(door->pid(), 0) == 0;
    if (!running) break;
  }
  for (std::thread& game : games) game.join();
  close(watch);
  Round round;
  round.published = static_cast<int>(ends.size());
  if (!ends.empty()) round.firstToLast = msSince(ends.front(), ends.back());
  std::vector<Clock::time_point> came;
  for (const auto& t : received) {
    if (t != Clock::time_point{}) came.push_back(t);
  }
  if (!came.empty()) {
    const auto [first, last] = std::minmax_element(came.begin(), came.end());
    round.atCallers = msSince(*first, *last);
  }
  round.published = static_cast<int>(came.size());
  const std::string log = readAll(dir / "ERROR.LOG");
  round.gaveUp = countOf(log, "Sharing conflict");
  round.lost = bestLost(dir, n);
  round.failed = failures > 0;
  return round;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::max(2, std::atoi(argv[1])) : 100;
  const int syncMs = argc > 2 ? std::max(0, std::atoi(argv[2])) : 0;
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  if (!present(tests::buildDir() / "talvenik")) {
    std::printf("winners: cannot run: no talvenik in %s (run it from build/)\n",
                tests::buildDir().c_str());
    return 1;
  }
  if (syncMs > 0 && !present(TALVENIK_SLOW_SYNC)) {
    std::printf("winners: cannot run a slow disk: no %s\n", TALVENIK_SLOW_SYNC);
    return 1;
  }
  std::vector<double> anchor, door, renames;
  int gaveUp = 0, lost = 0, unpublished = 0;
  for (int r = 0; r < rounds; ++r) {
    const Round a = anchorRound(n, syncMs);
    const Round d = doorRound(n, syncMs);
    anchor.push_back(a.firstToLast);
    door.push_back(d.atCallers);
    renames.push_back(d.firstToLast);
    gaveUp += d.gaveUp;
    lost += d.lost + a.lost;
    unpublished += n - d.published;
    std::printf(
        "  round %d: anchor %.0f ms (%d published); doors: score file at the callers "
        "%.0f ms (%d), bulletins renamed %.0f ms, %d gave up on the lock%s\n",
        r + 1, a.firstToLast, a.published, d.atCallers, d.published, d.firstToLast, d.gaveUp,
        d.failed ? ", some callers' scripts failed" : "");
  }
  const double a = median(anchor);
  const double d = median(door);
  std::printf(
      "winners: %d doors win at once%s: first -> last publish (score file at the caller) %.0f "
      "ms, anchor (same file work under a blocking lock) %.0f ms, ratio %.2f; bulletins renamed "
      "first -> last %.0f ms (medians of %d rounds); gave up on the lock %d, without a score "
      "file %d, of the ten best times lost %d\n",
      n, syncMs ? (", every fsync " + std::to_string(syncMs) + " ms").c_str() : "", d, a,
      a > 0 ? d / a : 0.0, median(renames), rounds, gaveUp, unpublished, lost);
  return 0;
}
