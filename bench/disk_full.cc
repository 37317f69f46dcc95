// Sessions of real doors on a small tmpfs that is filled at a stage of the
// session, with 0 to 2 pages left free (a file of the door fits in one, and
// each rename gives back the page of the file it replaces): before the start (the exchange file),
// before a remote caller's winning move (the score file and bulletins), before a sysop's local quit
// (the saved game, then the scores). Counts the failures met (a file the session rewrites that was
// not replaced) and how many were logged (in ERROR.LOG or on the door's standard error), torn files
// and saved games lost.
//
//   build/bench/disk_full   (as root, from build/ or with TALVENIK_BUILD_DIR set)
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <thread>

#include "bench/door_rounds.h"

using namespace talvenik;
using namespace talvenik::bench;

namespace {

enum class Stage { kStart, kWin, kQuit };
const char* stageName(Stage stage) {
  return stage == Stage::kStart ? "start" : stage == Stage::kWin ? "win" : "quit";
}

struct Tally {
  int sessions = 0;
  int met = 0;
  int logged = 0;
  int torn = 0;
  int savedLost = 0;
  std::vector<std::string> notes;
};

ino_t inodeOf(const fs::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Leaves pages pages of the file system at dir free: spacers first, a
// filler until the disk refuses, then the spacers go.
void fill(const fs::path& dir, int pages) {
  std::vector<fs::path> spacers;
  const std::string page(4096, 'x');
  for (int i = 0; i < pages; ++i) {
    spacers.push_back(dir / ("SPACER" + std::to_string(i)));
    std::ofstream(spacers.back(), std::ios::binary) << page;
  }
  const int fd = ::open((dir / "FILLER").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  while (::write(fd, page.data(), page.size()) > 0) {
  }
  while (::write(fd, page.data(), 1) > 0) {
  }
  ::close(fd);
  for (const fs::path& spacer : spacers) fs::remove(spacer);
}

// One session; returns a note when something was wrong.
void session(const fs::path& root, int index, Stage stage, int pages, Tally& tally,
             std::mutex& mutex) {
  const fs::path dir = root / ("mount" + std::to_string(index));
  fs::create_directories(dir);
  if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=512k") != 0) {
    std::lock_guard<std::mutex> guard(mutex);
    tally.notes.push_back(std::string("cannot mount a tmpfs: ") + std::strerror(errno));
    return;
  }
  {
    // The installation, as the build made it, on the small disk.
    const fs::path build = tests::buildDir();
    fs::create_symlink(build / "talvenik", dir / "talvenik");
    for (const auto& entry : fs::directory_iterator(build)) {
      const std::string name = entry.path().filename().string();
      if ((name == "TALVENIK.CFG" || (name.ends_with(".TB") && name != "UTIL9.TB") ||
           name.ends_with(".PUZ")) &&
          entry.is_regular_file()) {
        fs::copy_file(entry.path(), dir / name);
      }
    }
    std::ofstream(dir / "UTIL9.TB", std::ios::binary) << almostSolvedGame(500);
    const std::string tool = (build / "tools" / "talvenik-scores").string();
    [[maybe_unused]] const int ignored = std::system(
        ("cd " + dir.string() + " && " + tool + " --bulletins . >/dev/null 2>&1").c_str());
    const fs::path errors = root / ("stderr" + std::to_string(index));
    const std::vector<std::string> rewritten =
        stage == Stage::kStart
            ? std::vector<std::string>{"RMTSCORE.001"}
            : std::vector<std::string>{"UTIL5.TB", kBulletins[0], kBulletins[1], kBulletins[2]};
    std::map<std::string, ino_t> before;
    const std::string savedBefore = readAll(dir / "UTIL9.TB");

    tests::DoorProcess door(dir, {});
    door.setStandardError(errors);
    door.writeDropFile(stage == Stage::kQuit ? "COM0:" : "COM1:", "3600", "Full Disk");
    auto fillNow = [&] {
      for (const std::string& name : rewritten) before[name] = inodeOf(dir / name);
      before["UTIL9.TB"] = inodeOf(dir / "UTIL9.TB");
      fill(dir, pages);
    };
    if (stage == Stage::kStart) fillNow();
    bool cutShort = false;
    try {
      if (stage == Stage::kQuit) {
        door.startOnOwnTerminal(
            {{"TALVENIK_SCREEN", (root / ("screen" + std::to_string(index))).string()}});
        std::atomic<bool> stop{false};
        playLocalQuit(door, root / ("screen" + std::to_string(index)), stop, fillNow);
      } else {
        door.start();
        playWin(door, 600, fillNow);
      }
    } catch (const std::exception&) {
      cutShort = true;
    }
    door.waitForExit(std::chrono::seconds(30));

    bool met = false;
    for (const std::string& name : rewritten) {
      const ino_t now = inodeOf(dir / name);
      met |= now == 0 || now == before[name];
    }
    if (stage == Stage::kQuit) met |= inodeOf(dir / "UTIL9.TB") == before["UTIL9.TB"];
    // At the start the exchange file is written in place: a session that
    // did not get through met the full disk.
    if (stage == Stage::kStart) met = cutShort;
    const bool logged = !readAll(dir / "ERROR.LOG").empty() || !readAll(errors).empty();
    const std::vector<std::string> torn = tornFiles(dir);
    const bool savedLost =
        stage == Stage::kQuit && !savedBefore.empty() && readAll(dir / "UTIL9.TB").size() != 119;

    std::lock_guard<std::mutex> guard(mutex);
    ++tally.sessions;
    tally.met += met;
    tally.logged += met && logged;
    tally.torn += static_cast<int>(torn.size());
    tally.savedLost += savedLost;
    const std::string what =
        std::string(stageName(stage)) + ", " + std::to_string(pages) + " pages free: ";
    if (met && !logged) tally.notes.push_back(what + "a failure not logged");
    for (const std::string& file : torn) tally.notes.push_back(what + file + " torn");
    if (savedLost) tally.notes.push_back(what + "the saved game lost");
    if (!met) tally.notes.push_back(what + "every write went through");
  }
  ::umount2(dir.c_str(), MNT_DETACH);
}

}  // namespace

int main() {
  if (!present(tests::buildDir() / "talvenik")) {
    std::printf("disk_full: cannot run: no talvenik in %s (run it from build/)\n",
                tests::buildDir().c_str());
    return 1;
  }
  if (::geteuid() != 0) {
    std::printf("disk_full: cannot run: mounting a tmpfs needs root\n");
    return 1;
  }
  char pattern[] = "/tmp/talvenik-full-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  const fs::path root = pattern;
  Tally tally;
  std::mutex mutex;
  std::vector<std::thread> sessions;
  int index = 0;
  for (Stage stage : {Stage::kStart, Stage::kWin, Stage::kQuit}) {
    for (int pages = 0; pages <= 2; ++pages) {
      sessions.emplace_back(session, root, index++, stage, pages, std::ref(tally), std::ref(mutex));
    }
  }
  for (std::thread& s : sessions) s.join();
  std::error_code ignored;
  fs::remove_all(root, ignored);
  if (tally.sessions == 0) {
    std::printf("disk_full: cannot run: %s\n",
                tally.notes.empty() ? "no session ran" : tally.notes.front().c_str());
    return 1;
  }
  for (const std::string& note : tally.notes) std::printf("  %s\n", note.c_str());
  std::printf(
      "disk_full: %d sessions, failures logged %d of %d met, files torn %d, saved games lost %d\n",
      tally.sessions, tally.logged, tally.met, tally.torn, tally.savedLost);
  return 0;
}
