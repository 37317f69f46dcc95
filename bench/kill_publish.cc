// Real doors killed with SIGKILL while they write: each round a remote
// caller's win or a sysop's local quit on one installation per worker, the
// kill at a random moment after the door's first temporary file appears
// (seen with inotify), within about as long as the writes take; or a remote
// win killed in its second, at a random moment from the winning move to the
// end of its publishing (the slide, the win screen's doors included). A
// win's first temporary file is its kept win's, at the solve. Then the
// checks: every file whole, no temporary file a later writer should have
// removed, no stored time gone that the table should still hold, and every
// killed win in the table once the next door has started (or, killed
// before the door had solved and kept it, counted apart: the caller's
// program still holds that game).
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
  int winSecondKills = 0;
  int winKills = 0;          // kills of a win, either kind
  int killedBeforeKept = 0;  // of those: nothing kept yet
  int keptWinsLost = 0;      // kept, but not in the table after the next start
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
    round(-2, Kind::kWin, false, tally);
    round(-1, Kind::kQuit, false, tally);
    if (std::getenv("KILL_PUBLISH_VERBOSE")) {
      std::printf(
          "worker %d: calibrated in %.1f s, windows %.1f ms (win) %.1f ms (quit) %.1f ms (the "
          "win's second)\n",
          id_, std::chrono::duration<double>(Clock::now() - began).count(), winWindow_, quitWindow_,
          secondWindow_);
    }
    for (int r = id_; r < rounds_; r += workers_) {
      round(r, static_cast<Kind>(random_() % 3), true, tally);
    }
    round(rounds_ + id_, Kind::kWin, false, tally);
    round(rounds_ + workers_ + id_, Kind::kQuit, false, tally);
    std::lock_guard<std::mutex> guard(mutex_);
    tally.temporariesLeft += static_cast<int>(temporaries(dir()).size());
  }

  static std::mutex mutex_;

 private:
  const fs::path& dir() const { return owner_.dir(); }

  enum class Kind { kWin, kQuit, kWinSecond };

  void round(int r, Kind kind, bool kill, Tally& tally) {
    const bool win = kind != Kind::kQuit;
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
    double& window = kind == Kind::kWinSecond ? secondWindow_ : win ? winWindow_ : quitWindow_;
    bool killed = false;
    // The winning move goes now: the start of the win's second.
    std::atomic<Clock::rep> solved{0};
    std::thread killer([&] {
      const auto giveUp = Clock::now() + 60s;
      const auto delay = std::chrono::microseconds(
          std::uniform_int_distribution<int>(0, static_cast<int>(window * 1000))(random_));
      while (!stop && Clock::now() < giveUp) {
        pollfd p{watch, POLLIN, 0};
        poll(&p, 1, 1);
        seen.take(watch);
        if (!kill) continue;
        // A kill in the win's second counts from the move, the others from
        // the first temporary file.
        Clock::time_point from = seen.first;
        if (kind == Kind::kWinSecond) from = Clock::time_point(Clock::duration(solved.load()));
        if (from == Clock::time_point{}) continue;
        if (Clock::now() >= from + delay) {
          ::kill(pid, SIGKILL);
          killed = true;
          break;
        }
      }
      stop = true;
    });
    try {
      if (win) {
        playWin(door, played, [&] { solved = Clock::now().time_since_epoch().count(); });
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
      if (win) {
        secondWindow_ = std::chrono::duration<double, std::milli>(
                            seen.last - Clock::time_point(Clock::duration(solved.load())))
                            .count();
      }
    }

    std::lock_guard<std::mutex> guard(mutex_);
    if (kill) {
      ++tally.rounds;
      if (kind == Kind::kWinSecond && killed) ++tally.winSecondKills;
      if (win && killed) {
        ++tally.winKills;
        const puzzle::ScoreTables now = tablesOf(dir());
        const bool inTable = std::any_of(now.table.begin(), now.table.end(), [&](const auto& rec) {
          return rec.find(name) != std::string::npos;
        });
        if (inTable || !keptWins(dir()).empty()) {
          pendingWins_.insert(name);
        } else {
          ++tally.killedBeforeKept;
        }
      }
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
      // Every publisher removes every temporary; a save, its own.
      const bool due = seen.publishWrote || (file.starts_with("UTIL9.TB") && seen.saveWrote);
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
    // A win killed in its second, once kept, is in the table when the next
    // door has started, unless a kill stopped that one too and it is still
    // kept.
    for (auto it = pendingWins_.begin(); it != pendingWins_.end();) {
      if (*it == name) {
        ++it;
        continue;
      }
      const std::string& pending = *it;
      const bool held = std::any_of(tables.table.begin(), tables.table.end(), [&](const auto& rec) {
        return rec.find(pending) != std::string::npos;
      });
      if (held) {
        it = pendingWins_.erase(it);
      } else if (keptWins(dir()).empty()) {
        ++tally.keptWinsLost;
        tally.notes.push_back("round " + std::to_string(r) + ": the kept win of " + pending +
                              " is lost");
        it = pendingWins_.erase(it);
      } else {
        ++it;
      }
    }
  }

  int id_;
  int workers_;
  int rounds_;
  std::mt19937 random_;
  tests::DoorProcess owner_;  // the worker's installation
  double winWindow_ = 30;     // milliseconds the writes took, with a margin
  double quitWindow_ = 30;
  double secondWindow_ = 1000;  // from the winning move to the last bulletin
  std::set<std::string> stored_;
  std::set<std::string> pendingWins_;  // callers whose kept win is yet to be published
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
      "seen), torn files %d, temporary files left %d, times lost %d; %d kills of a win (%d of "
      "them in the win's second from the winning move on, %d before the door had solved and "
      "kept it), kept wins lost %d (%.0f s, %d workers)\n",
      tally.rounds, tally.killsInside, tally.killsAfter, tally.noWrite, tally.torn,
      tally.temporariesLeft, tally.timesLost, tally.winKills, tally.winSecondKills,
      tally.killedBeforeKept, tally.keptWinsLost,
      std::chrono::duration<double>(Clock::now() - started).count(), workers);
  return 0;
}
