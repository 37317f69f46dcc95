// Fuzz harness: the whole call of a caller who plays in their own terminal,
// from the caller's line on (the run after the start-up), on the simulated
// platform with virtual time and a real installation in a scratch
// directory. The caller's bytes (Enter at the intro box, answers to the
// terminal query, the saved-game question, keys), the sysop's keys, the
// gaps between them and the moment of the hang-up are the input's. Rules
// after each call: the run ends by the one end-of-session signal within the
// caller's time and within two seconds of a hang-up, the line is closed
// with its settings back, nothing goes out after the hang-up, UTIL9.TB is untouched, UTIL5.TB reads
// strictly, the caller's saved game reads or is gone (or is as it was), and no other file is left
// behind.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "installation/installation_files.h"
#include "platform/fuzz_check.h"
#include "platform/fuzz_scratch.h"
#include "platform/fuzz_script.h"
#include "platform/line_posix.h"
#include "puzzle/saved_puzzle.h"
#include "puzzle/score_file.h"
#include "puzzle/test_boards.h"
#include "session/caller_activation.h"
#include "session/door.h"
#include "session/door_run.h"
#include "session/return_to_board.h"
#include "session/start_up.h"
#include "session/terminal_saved_games.h"
#include "session/test_installation.h"
#include "toolbox/text.h"

namespace {

using namespace talvenik;
namespace fs = std::filesystem;

// The caller's time: 900 seconds, or with the flags' bit 7 just over the
// least the door plays with, so that it runs out within an input's reach.
constexpr int32_t kSecondsLeft = 900;
constexpr int32_t kShortSecondsLeft = 200;
// What the run may take beyond the caller's time: the closing screen and
// the return after the limit ran out in a wait.
constexpr platform::Micros kGrace = 120'000'000;
// A caller who hangs up is let go within this.
constexpr platform::Micros kGoneAfterHangUp = 2'000'000;
const platform::LineSettings kDeviceSettings{38400, 'N', 8, 1};

using Files = std::map<std::string, std::string>;

const fs::path& root() { return platform::fuzzScratchRoot("terminal-session"); }

Files filesIn(const fs::path& dir) {
  Files files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    files[entry.path().filename().string()] = platform::fuzzFileContents(entry.path());
  }
  return files;
}

void writeFile(const std::string& name, const std::string& bytes) {
  std::ofstream(root() / name, std::ios::binary) << bytes;
}

// The installation every call starts from, with a sysop's game of their own
// in UTIL9.TB; written once a process, put back after each call and removed
// when the process ends.
const Files& baseInstallation() {
  static const Files files = [] {
    fs::remove_all(root());
    fs::create_directories(root());
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(root(), ignored);
    });
    session::writeTestInstallation(root());
    // The bulletins in the scratch directory too, not the current one.
    std::string config;
    std::vector<std::string> lines = session::testConfigLines();
    for (int i = 4; i <= 6; ++i) lines[i] = (root() / lines[i]).string();
    for (const std::string& line : lines) config += line + "\r\n";
    writeFile(installation::kConfigurationFile, config);
    writeFile(installation::kSavedGameFile,
              puzzle::scrambledSavedPuzzle(puzzle::oneMoveFromSolved(), 60, "FIG1.PUZ",
                                           session::ProtocolConstants{}.puzzleKey));
    return filesIn(root());
  }();
  return files;
}

void restoreInstallation(const Files& now) {
  const Files& base = baseInstallation();
  for (const auto& [name, bytes] : now) {
    const auto found = base.find(name);
    if (found == base.end()) {
      fs::remove(root() / name);
    } else if (found->second != bytes) {
      writeFile(name, found->second);
    }
  }
  for (const auto& [name, bytes] : base) {
    if (!now.contains(name)) writeFile(name, bytes);
  }
}

// The caller's game waiting before the call, by the flags' bits 4-5.
std::string savedGameBefore(int choice) {
  switch (choice) {
    case 1:  // one slide from solved, so that a short input can win
      return puzzle::scrambledSavedPuzzle(puzzle::oneMoveFromSolved(), 754, "FIG1.PUZ",
                                          session::ProtocolConstants{}.puzzleKey);
    case 2:
      return std::string(puzzle::kSavedPuzzleLength, 'X');  // damaged: removed when read
    case 3:
      return "short";  // too short to be a game: left alone
    default:
      return "";
  }
}

void checkScoreFile(const std::string& bytes) {
  const std::string key = session::ProtocolConstants{}.scoreKey;
  TALVENIK_FUZZ_CHECK(bytes.size() == 1040);
  TALVENIK_FUZZ_CHECK(
      puzzle::scoreFileRecords(std::string_view(bytes).substr(0, 700), key).size() ==
      puzzle::kTableSlots);
  TALVENIK_FUZZ_CHECK(puzzle::scoreFileLocalRecords(bytes, key).size() == puzzle::kTableSlots);
}

void checkSavedGame(const std::string& bytes) {
  TALVENIK_FUZZ_CHECK(bytes.size() == static_cast<size_t>(puzzle::kSavedPuzzleLength));
  std::string text = bytes;
  toolbox::scrambleText(text, session::ProtocolConstants{}.puzzleKey);
  TALVENIK_FUZZ_CHECK(text.front() == '\xFB' || text.back() == '\xFB');
  TALVENIK_FUZZ_CHECK(puzzle::readSavedPuzzle(text).has_value());
}

}  // namespace

// The input: a byte of flags (bit 0 a telnet line; bits 1-2 TALVENIK_TERMINAL
// none, cp437, UTF8 or another word; bits 3-4 the caller's game before the
// call, savedGameBefore; bits 5-6 the line's pace: none, 9600, 2400 or 300
// bps; bit 7 the short on-line time), a byte of the hang-up's delay after
// the script (below 200 in twentieths of a second, from 200 on in half
// minutes beyond the first 199, so that the keyboard's time-out and the
// on-line time can run out first), a byte of the caller's name's length
// (0: "Ann Caller") and that many bytes of it, then the caller's script
// (platform/fuzz_script.h).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint8_t flags = data[0];
  const bool telnet = (flags & 1) != 0;
  const int32_t secondsLeft = (flags & 0x80) != 0 ? kShortSecondsLeft : kSecondsLeft;
  const platform::Micros hangUpDelay = data[1] < 200 ? platform::Micros{data[1]} * 50'000
                                                     : platform::Micros{data[1] - 199} * 30'000'000;
  const size_t nameLength = std::min<size_t>(data[2] % 32, size - 3);
  const std::string callerName = nameLength == 0
                                     ? "Ann Caller"
                                     : puzzle::cleanCallerName(std::string_view(
                                           reinterpret_cast<const char*>(data + 3), nameLength));
  const uint8_t* script = data + 3 + nameLength;
  const size_t scriptSize = size - 3 - nameLength;

  const Files& base = baseInstallation();
  const std::optional<std::string> savedFile = session::terminalSavedGameFile(callerName);
  std::string savedBefore;
  if (savedFile) {
    savedBefore = savedGameBefore((flags >> 3) & 3);
    if (!savedBefore.empty()) writeFile(*savedFile, savedBefore);
  }

  platform::SimulatedPlatform platform;
  platform.setProgramPath((root() / "talvenik").string());
  static const char* const kSettings[] = {nullptr, "cp437", "UTF8", "vt52"};
  if (const char* setting = kSettings[(flags >> 1) & 3]) {
    platform.setEnvironment("TALVENIK_TERMINAL", setting);
  }
  auto peer = platform::SimulatedPeer::create(platform);
  peer->setSettings(kDeviceSettings);
  static const int32_t kPaces[] = {0, 9600, 2400, 300};
  peer->setTransmitPace(kPaces[(flags >> 5) & 3]);
  platform.setLineFactory([&](const std::string& name, platform::LineOpenError* error) {
    std::unique_ptr<platform::Line> line = peer->openLine(name, error);
    if (line && name.starts_with("telnet:")) line = platform::wrapTelnet(std::move(line));
    return line;
  });
  {
    platform::FuzzScript caller(platform, *peer, script, scriptSize, hangUpDelay);
    session::Door door(platform);
    try {
      // The start-up as the run makes it, with the drop file's records set here.
      session::prepareDoor(door);
      door.drop.commSpec = telnet ? "COM0:38400,N,8,1" : "COM1:19200,N,8,1";
      door.drop.lineName = telnet ? "telnet:fd:5" : "";
      door.drop.nodeTag = "001";
      door.drop.callerName = callerName;
      door.drop.secondsLeft = secondsLeft;
      platform.setCallerLine(session::callerLine(door));
      session::readConfiguration(door);
      session::fixSessionEnd(door);
      session::readScoreTables(door);
      session::runSession(door);
    } catch (const session::SessionEnded&) {
      // the one way a run ends
    } catch (const std::exception& error) {
      // A spin of the door's waits ends in the platform's logic_error.
      std::fprintf(stderr, "the run threw: %s\n", error.what());
      std::abort();
    }
    TALVENIK_FUZZ_CHECK(platform.now() <= platform::Micros{secondsLeft} * 1'000'000 + kGrace);
    TALVENIK_FUZZ_CHECK(!peer->lineOpen());
    TALVENIK_FUZZ_CHECK(peer->settings() == kDeviceSettings);
    TALVENIK_FUZZ_CHECK(caller.sentAfterHangUp() == 0);
    if (const std::optional<platform::Micros> hangUp = caller.hangUpAt();
        hangUp && *hangUp <= platform.now()) {
      TALVENIK_FUZZ_CHECK(platform.now() - *hangUp <= kGoneAfterHangUp);
    }
  }

  const Files after = filesIn(root());
  // The bulletins, the writers' lock (kept by design) and the log.
  std::set<std::string> allowed = {"B1.ANS", "B2.TXT", "B3.TXT", installation::kScoreLockFile,
                                   installation::kErrorLog};
  if (savedFile) allowed.insert(*savedFile);
  for (const auto& [name, bytes] : after) {
    TALVENIK_FUZZ_CHECK(base.contains(name) || allowed.contains(name));
  }
  using installation::kSavedGameFile;
  TALVENIK_FUZZ_CHECK(after.contains(kSavedGameFile) &&
                      after.at(kSavedGameFile) == base.at(kSavedGameFile));
  TALVENIK_FUZZ_CHECK(after.contains(installation::kScoreFile));
  checkScoreFile(after.at(installation::kScoreFile));
  if (savedFile && after.contains(*savedFile) && after.at(*savedFile) != savedBefore) {
    checkSavedGame(after.at(*savedFile));
  }
  restoreInstallation(after);
  return 0;
}
