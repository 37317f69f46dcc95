// Fuzz harness: what a door sends the client during a game (version, board
// field, score exchange, picture name and file, tile placements, commands,
// the last line), played through playDoorGame on the simulated platform.
// Whatever comes, the game ends with a known outcome and the caller's data
// directory holds only whole files of the client's own kinds: no transfer's
// temporary file, no damaged score file, no saved puzzle without its picture.
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "client/caller_files.h"
#include "client/door_game.h"
#include "client/fuzz_client_line.h"
#include "platform/fuzz_check.h"
#include "platform/fuzz_scratch.h"
#include "platform/fuzz_script.h"
#include "puzzle/saved_puzzle.h"
#include "puzzle/score_file.h"
#include "toolbox/text.h"

namespace {

using namespace talvenik;
namespace fs = std::filesystem;
using platform::FuzzScript;

const fs::path& root() { return platform::fuzzScratchRoot("door"); }

void checkDataDirectory(const fs::path& directory, const puzzle::ProtocolConstants& protocol) {
  for (const fs::directory_entry& entry : fs::directory_iterator(root())) {
    TALVENIK_FUZZ_CHECK(entry.path() == directory);  // nothing made beside it
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    TALVENIK_FUZZ_CHECK(entry.is_regular_file());
    const std::string name = entry.path().filename().string();
    const std::string bytes = platform::fuzzFileContents(entry.path());
    if (name.ends_with(".scores")) {
      TALVENIK_FUZZ_CHECK(bytes.size() == static_cast<size_t>(puzzle::kScoreFileLength));
      TALVENIK_FUZZ_CHECK(puzzle::scoreFileRecords(bytes, protocol.scoreKey).size() == 10);
      TALVENIK_FUZZ_CHECK(puzzle::scoreFileLocalRecords(bytes, protocol.scoreKey).size() == 10);
    } else {
      // An unfinished game: its record, then the picture it was played on.
      TALVENIK_FUZZ_CHECK(name.ends_with(".saved"));  // no file of another kind
      TALVENIK_FUZZ_CHECK(bytes.size() > static_cast<size_t>(puzzle::kSavedPuzzleLength));
      std::string clear = bytes.substr(0, puzzle::kSavedPuzzleLength);
      toolbox::scrambleText(clear, protocol.puzzleKey);
      TALVENIK_FUZZ_CHECK(puzzle::readSavedPuzzle(clear).has_value());
      const std::string picture = bytes.substr(puzzle::kSavedPuzzleLength);
      TALVENIK_FUZZ_CHECK(client::pictureFileLength(picture) == picture.size());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path directory = root() / "data";
  fs::remove_all(root());
  fs::create_directories(directory);
  {
    client::FuzzClientLine line;
    toolbox::FileLayer files(line.platform.files());
    display::DirectVideo video(line.platform);
    toolbox::RandomGenerator random(7);
    const puzzle::ProtocolConstants protocol;
    client::GameServices services{line.link,          files, video, random, protocol,
                                  directory.string(), {}};
    FuzzScript script(line.platform, *line.peer, data, size);
    const client::GameOutcome outcome = client::playDoorGame(services);
    switch (outcome.end) {
      case client::GameEnd::kSessionOver:
        TALVENIK_FUZZ_CHECK(outcome.message.size() <= 80);
        for (const char c : outcome.message) TALVENIK_FUZZ_CHECK(static_cast<uint8_t>(c) >= 0x20);
        TALVENIK_FUZZ_CHECK(outcome.following.size() <= 1);
        break;
      case client::GameEnd::kFailed:
        TALVENIK_FUZZ_CHECK(!outcome.message.empty());
        break;
      case client::GameEnd::kLineLost:
      case client::GameEnd::kLeft:
        break;
    }
    checkDataDirectory(directory, protocol);
  }
  fs::remove_all(root());
  return 0;
}
