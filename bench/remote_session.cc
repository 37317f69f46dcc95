// A whole remote session of the built door on a kernel pty, played by the
// scripted remote client of the tests: the door's peak memory over the
// session, and the time from its start to the intro box on the line.
//
//   build/bench/remote_session [starts]     (from build/, or with
//                                           TALVENIK_BUILD_DIR set)
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "puzzle/protocol_constants.h"
#include "puzzle/saved_puzzle.h"
#include "puzzle/score_file.h"
#include "bench/door_rounds.h"
#include "tests/door_process.h"
#include "tests/remote_client.h"
#include "toolbox/text.h"

using namespace talvenik;
using Clock = std::chrono::steady_clock;

namespace {

using bench::almostSolvedGame;
using bench::openWithFreshScores;

// The door's memory, sampled every 10 ms while a session runs.
struct Peak {
  long resident = 0;    // VmHWM: everything mapped in, shared libraries too
  long privateKib = 0;  // RssAnon: the door's own
};

class MemoryWatch {
 public:
  explicit MemoryWatch(tests::DoorProcess& door)
      : thread_([this, &door] {
          while (!stop_) {
            peak_.resident = std::max(peak_.resident, door.memoryKib("VmHWM"));
            peak_.privateKib = std::max(peak_.privateKib, door.memoryKib("RssAnon"));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
        }) {}
  Peak stop() {
    stop_ = true;
    thread_.join();
    return peak_;
  }

 private:
  std::atomic<bool> stop_{false};
  Peak peak_;
  std::thread thread_;
};

// A new puzzle: picture, placements, moves, the three screens, quit.
Peak newGame() {
  tests::DoorProcess door;
  door.writeDropFile();
  door.start();
  MemoryWatch watch(door);
  tests::RemoteClient client(door.callerLine());
  openWithFreshScores(client);
  client.send("NO");
  client.take(12);
  client.send("Puz\xFB");
  client.receiveFile();
  client.expect("SYNCH");
  client.send("SYNCH");
  client.anyKeyUntilDoorSends();
  client.placements();
  for (char letter : std::string("EDERE")) client.command(letter);
  for (char letter : std::string("HSC")) {
    client.command(letter);
    client.send(" ");
  }
  client.command('Q');
  client.anyKeyUntilDoorSends(std::chrono::seconds(40));
  client.expect("\x1b[23H\x1b[0CReturning to Talvenik Test Board");
  door.waitForExit(std::chrono::seconds(5));
  return watch.stop();
}

// A saved game one move from solved: continued, won, the show, the end.
Peak wonGame() {
  tests::DoorProcess door;
  door.writeDropFile();
  door.start();
  MemoryWatch watch(door);
  tests::RemoteClient client(door.callerLine());
  openWithFreshScores(client);
  client.send("OK");
  client.sendFile(almostSolvedGame(60));
  client.expect("SYNCH");
  client.send("SYNCH");
  client.command('E');
  client.receiveFile();
  client.anyKeyUntilDoorSends(std::chrono::seconds(40));
  client.expect("\x1b[23H\x1b[0CReturning to Talvenik Test Board");
  door.waitForExit(std::chrono::seconds(5));
  return watch.stop();
}

}  // namespace

int main(int argc, char** argv) {
  const int starts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 51;
  if (!std::filesystem::exists(tests::buildDir() / "talvenik")) {
    std::printf("remote_session: cannot run: no talvenik in %s (run it from build/)\n",
                tests::buildDir().c_str());
    return 1;
  }
  try {
    std::vector<double> millis;
    for (int i = 0; i < starts; ++i) {
      tests::DoorProcess door;
      door.writeDropFile();
      const auto started = Clock::now();
      door.start();
      tests::RemoteClient client(door.callerLine());
      client.expectIntro();
      millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
      door.hangUp();
      door.waitForExit(std::chrono::seconds(3));
    }
    std::sort(millis.begin(), millis.end());
    std::printf("start to intro box: median %.2f ms, min %.2f ms, max %.2f ms (%d starts)\n",
                millis[millis.size() / 2], millis.front(), millis.back(), starts);

    const std::pair<const char*, Peak> sessions[] = {{"new puzzle, quit", newGame()},
                                                     {"continued, won, the show", wonGame()}};
    for (const auto& [what, peak] : sessions) {
      std::printf(
          "peak memory of a remote session (%s): %.2f MiB resident, %.2f MiB of it the "
          "door's own, the rest shared libraries' pages\n",
          what, static_cast<double>(peak.resident) / 1024,
          static_cast<double>(peak.privateKib) / 1024);
    }
  } catch (const tests::ScriptError& error) {
    std::printf("remote_session: FAILED: %s\n", error.what());
    return 1;
  }
  return 0;
}
