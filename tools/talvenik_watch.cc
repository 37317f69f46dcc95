// talvenik-watch: the live screen of a node, in the sysop's terminal.
//
//   talvenik-watch FILE
//
// FILE is the door's TALVENIK_SCREEN file: the 4000 bytes of its screen,
// which the door keeps mapped and writes as it draws. The watch reads it
// twenty times a second and sends the terminal only the cells that changed.
// It never writes to the file and sends the door nothing.
#include <array>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/console_render.h"
#include "platform/video_memory.h"
#include "tools/command_line.h"

namespace {

using Screen = std::array<uint8_t, talvenik::platform::kVideoBytes>;

volatile std::sig_atomic_t stopRequested = 0;
extern "C" void requestStop(int) { stopRequested = 1; }

constexpr const char* kUsage =
    "usage: talvenik-watch FILE\n"
    "\n"
    "Shows the live screen of a door started with TALVENIK_SCREEN=FILE, in a\n"
    "terminal that shows UTF-8 and 16 colours (80 x 25 at least). The door is\n"
    "not disturbed: nothing is sent to it, and the file is only read. Before\n"
    "the door starts, and while the file is not a whole screen, the watch\n"
    "waits for it. Ctrl-C ends the watch. --version gives the tool's version.\n";

// Read anew each time: the door writes the bytes through its mapping, and a
// file that is being replaced or cut short is only a screen not yet there.
std::optional<Screen> readScreen(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  Screen screen;
  in.read(reinterpret_cast<char*>(screen.data()), screen.size());
  if (in.gcount() != static_cast<std::streamsize>(screen.size())) return std::nullopt;
  return screen;
}

// Why the door can never make its screen at path, or nothing: a file that
// is only missing yet is waited for, a directory or a missing folder never
// becomes a screen.
std::optional<std::string> neverAScreen(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (fs::is_directory(path, error)) return path + " is a directory, not a door's screen file";
  const fs::path folder = fs::path(path).parent_path();
  if (!folder.empty() && !fs::is_directory(folder, error)) {
    return path + ": there is no directory " + folder.string() +
           ", so no door can make its screen there";
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (const auto answered = talvenik::tools::helpOrVersion("talvenik-watch", args, kUsage)) {
    return *answered;
  }
  const std::string first = argc > 1 ? argv[1] : "";
  if (argc == 1) return talvenik::tools::commandLineError("talvenik-watch", "needs FILE");
  if (first.starts_with("-")) {
    return talvenik::tools::commandLineError("talvenik-watch", "unknown option " + first);
  }
  if (argc > 2) {
    return talvenik::tools::commandLineError(
        "talvenik-watch", std::string("one FILE only (") + argv[2] + " is one more)");
  }
  const std::string path = first;
  if (const std::optional<std::string> why = neverAScreen(path)) {
    std::cerr << "talvenik-watch: " << *why << "\n";
    return 1;
  }
  std::signal(SIGINT, requestStop);
  std::signal(SIGTERM, requestStop);

  // The terminal's other screen, cursor hidden, for as long as the watch runs.
  std::cout << "\x1b[?1049h\x1b[?25l" << std::flush;
  std::optional<Screen> shown;
  bool waitingShown = false;
  while (!stopRequested) {
    const std::optional<Screen> now = readScreen(path);
    if (!now) {
      if (!waitingShown) {
        std::cout << "\x1b[0m\x1b[2J\x1b[1;1Htalvenik-watch: waiting for the door's screen in "
                  << path << std::flush;
        waitingShown = true;
      }
      shown.reset();
    } else {
      const std::string update =
          talvenik::platform::ansiUpdate(shown ? shown->data() : nullptr, now->data());
      if (!update.empty()) std::cout << update << std::flush;
      shown = now;
      waitingShown = false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::cout << "\x1b[0m\x1b[?25h\x1b[?1049l" << std::flush;
  return 0;
}
