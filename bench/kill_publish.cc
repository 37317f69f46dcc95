// Real doors killed with SIGKILL while they write: each round a remote
// caller's win or a sysop's local quit on one installation per worker, the
// kill at a random moment after the door's first temporary file appears
// (seen with inotify), within about as long as the writes take; then the
// checks: every file whole, no temporary file a later writer should have
// removed, no stored time gone that the table should still hold.
//
//   build/bench/kill_publish ROUNDS [WORKERS]   (from build/, or with
//                                                TALVENIK_BUILD_DIR set)
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "bench/door_rounds.h"

using namespace talvenik;
using namespace talvenik::bench;
using Clock = std::chrono::steady_clock;

namespace {

struct Tally {
  int rounds = 0;
  int killsInside = 0;
  int killsAfter = 0;  // the writes were done before the kill landed
  int noWrite = 0;     // no temporary file was seen: no kill
  int torn = 0;
  int temporariesLeft = 0;
  int timesLost = 0;
  std::vector<std::string> notes;
};

// What inotify showed of one round's writes.
struct WriteWatch {
  bool publishWrote = false;  // a temporary file of the score file appeared
  bool saveWrote = false;     // one of the saved game
  bool finished = false;      // the last bulletin was renamed into place
  std::set<std::string> removed;
  Clock::time_point first{};
  Clock::time_point last{};
  void take(int fd) {
    alignas(inotify_event) char buffer[8192];
    for (;;) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) return;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        const std::string name = event->len ? event->name : "";
        const bool temporary = name.find(".~") != std::string::npos;
        if ((event->mask & IN_CREATE) && temporary) {
          if (first == Clock::time_point{}) first = Clock::now();
          publishWrote |= name.starts_with("UTIL5.TB.~");
          saveWrote |= name.starts_with("UTIL9.TB.~");
        }
        if (event->mask & IN_DELETE) removed.insert(name);
        if ((event->mask & IN_MOVED_TO) && name == kBulletins.back()) {
          finished = true;
          last = Clock::now();
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }
};

class Worker {
 public:
  Worker(int id, int workers, int rounds) : id_(id), workers_(workers), rounds_(rounds) {
    random_.seed(20261225u + static_cast<unsigned>(id));
  }

  void run(Tally& tally) {
    // Two rounds without a kill: the writes' durations, and a saved game.
    const auto began = Clock::now();
    round(-2, false, false, tally);
    round(-1, true, false, tally);
    if (std::getenv("KILL_PUBLISH_VERBOSE")) {
      std::printf("worker %d: calibrated in %.1f s, windows %.1f ms (win) %.1f ms (quit)\n", id_,
                  std::chrono::duration<double>(Clock::now() - began).count(), winWindow_,
                  quitWindow_);
    }
    for (int r = id_; r < rounds_; r += workers_) round(r, random_() % 2 == 0, true, tally);
    round(rounds_ + id_, false, false, tally);
    round(rounds_ + workers_ + id_, true, false, tally);
    std::lock_guard<std::mutex> guard(mutex_);
    tally.temporariesLeft += static_cast<int>(temporaries(dir()).size());
  }

  static std::mutex mutex_;

 private:
  const fs::path& dir() const { return owner_.dir(); }

  void round(int r, bool win, bool kill, Tally& tally) {
    const fs::path screen = dir() / "SCREEN.BIN";
    char name[32];
    std::snprintf(name, sizeof name, "Caller %05d", r + 10);
    // Each round's time better than every earlier one's: all enter.
    const int played = 40000 - 7 * (r + 10);
    const std::map<std::string, ino_t> stale = temporaries(dir());

    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    inotify_add_watch(watch, dir().c_str(), IN_CREATE | IN_MOVED_TO | IN_DELETE);
    tests::DoorProcess door(dir(), {});
    door.writeDropFile(win ? "COM1:" : "COM0:", "3600", name);
    if (win) {
      door.start();
    } else {
      door.startOnOwnTerminal({{"TALVENIK_SCREEN", screen.string()}});
    }
    const pid_t pid = door.pid();
    std::atomic<bool> stop{false};
    WriteWatch seen;
    double& window = win ? winWindow_ : quitWindow_;
    bool killed = false;
    std::thread killer([&] {
      const auto giveUp = Clock::now() + 60s;
      const auto delay = std::chrono::microseconds(
          std::uniform_int_distribution<int>(0, static_cast<int>(window * 1000))(random_));
      while (!stop && Clock::now() < giveUp) {
        pollfd p{watch, POLLIN, 0};
        poll(&p, 1, 1);
        seen.take(watch);
        if (!kill || seen.first == Clock::time_point{}) continue;
        if (Clock::now() >= seen.first + delay) {
          ::kill(pid, SIGKILL);
          killed = true;
          break;
        }
      }
      stop = true;
    });
    try {
      if (win) {
        playWin(door, played);
      } else {
        playLocalQuit(door, screen, stop);
      }
    } catch (const std::exception&) {
    }
    stop = true;  // the door has ended, or been killed

    killer.join();
    door.waitForExit(20s);
    seen.take(watch);
    close(watch);
    if (!kill && seen.finished) {
      const double took = std::chrono::duration<double, std::milli>(seen.last - seen.first).count();
      window = took * 0.9;
    }

    std::lock_guard<std::mutex> guard(mutex_);
    if (kill) {
      ++tally.rounds;
      if (!killed) {
        ++tally.noWrite;
        tally.notes.push_back("round " + std::to_string(r) + (win ? " (win)" : " (quit)") +
                              ": no temporary file seen, no kill");
      } else if (seen.finished) {
        ++tally.killsAfter;
      } else {
        ++tally.killsInside;
      }
    }
    for (const std::string& file : tornFiles(dir())) {
      ++tally.torn;
      tally.notes.push_back("round " + std::to_string(r) + ": " + file + " torn");
    }
    const std::map<std::string, ino_t> now = temporaries(dir());
    // Left: there before the round, and neither removed by a writer that
    // came to it nor gone (an inode number may come back for a new file).
    for (const auto& [file, inode] : stale) {
      const auto found = now.find(file);
      const bool due = file.starts_with("UTIL9.TB") ? seen.saveWrote : seen.publishWrote;
      if (due && found != now.end() && found->second == inode && !seen.removed.count(file)) {
        ++tally.temporariesLeft;
        tally.notes.push_back("round " + std::to_string(r) + ": " + file + " left");
      }
    }
    const puzzle::ScoreTables tables = tablesOf(dir());
    for (auto it = stored_.begin(); it != stored_.end();) {
      const bool held =
          std::find(tables.table.begin(), tables.table.end(), *it) != tables.table.end();
      if (!held && *it < tables.table.back()) {
        ++tally.timesLost;
        tally.notes.push_back("round " + std::to_string(r) + ": lost " + it->substr(0, 30));
        it = stored_.erase(it);
      } else {
        ++it;
      }
    }
    for (const std::string& record : tables.table) {
      if (record.find("Caller ") != std::string::npos) stored_.insert(record);
    }
  }

  int id_;
  int workers_;
  int rounds_;
  std::mt19937 random_;
  tests::DoorProcess owner_;  // the worker's installation
  double winWindow_ = 30;     // milliseconds the writes took, with a margin
  double quitWindow_ = 30;
  std::set<std::string> stored_;
};

std::mutex Worker::mutex_;

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
  const int workers = argc > 2 ? std::max(1, std::atoi(argv[2])) : std::min(rounds, 25);
  if (!present(tests::buildDir() / "talvenik")) {
    std::printf("kill_publish: cannot run: no talvenik in %s (run it from build/)\n",
                tests::buildDir().c_str());
    return 1;
  }
  Tally tally;
  const auto started = Clock::now();
  std::vector<std::thread> threads;
  std::vector<std::unique_ptr<Worker>> pool;
  for (int w = 0; w < workers; ++w) pool.push_back(std::make_unique<Worker>(w, workers, rounds));
  for (auto& worker : pool) threads.emplace_back([&tally, &worker] { worker->run(tally); });
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < tally.notes.size() && i < 20; ++i) {
    std::printf("  %s\n", tally.notes[i].c_str());
  }
  std::printf(
      "kill_publish: %d rounds, %d kills inside the write (%d after it, %d without a write "
      "seen), torn files %d, temporary files left %d, times lost %d (%.0f s, %d workers)\n",
      tally.rounds, tally.killsInside, tally.killsAfter, tally.noWrite, tally.torn,
      tally.temporariesLeft, tally.timesLost,
      std::chrono::duration<double>(Clock::now() - started).count(), workers);
  return 0;
}
