// Fuzz harness: the files a board and a sysop hand the door at start-up,
// DOOR.SYS, DOOR32.SYS and TALVENIK.CFG, read as the start-up reads them.
// Whatever they hold, the door either ends the run with a line in ERROR.LOG
// or goes on with values in their ranges; a configuration that is refused
// leaves the door's configuration as it was.
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "installation/installation.h"
#include "installation/installation_files.h"
#include "platform/fuzz_check.h"
#include "platform/fuzz_scratch.h"
#include "platform/simulated_platform.h"
#include "session/door.h"
#include "session/door_run.h"
#include "session/return_to_board.h"
#include "session/start_up.h"

namespace {

using namespace talvenik;
namespace fs = std::filesystem;

const fs::path& root() { return platform::fuzzScratchRoot("drop"); }

bool digits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

void dropFile(const std::string& name, const std::string& bytes) {
  std::ofstream(root() / name, std::ios::binary) << bytes;
  platform::SimulatedPlatform platform;
  platform.setInheritedHandle(5, platform::HandleKind::kSocket);
  platform.setInheritedHandle(6, platform::HandleKind::kTerminal);
  session::Door door(platform);
  try {
    session::readDropFile(door, session::dropFileFormats());
  } catch (const session::SessionEnded&) {
    const std::string log = platform::fuzzFileContents(root() / installation::kErrorLog);
    TALVENIK_FUZZ_CHECK(log.ends_with("]\r\n") || log.ends_with("\r\n"));
    return;
  }
  const session::DropFileInfo& drop = door.drop;
  TALVENIK_FUZZ_CHECK(drop.secondsLeft >= 180);
  TALVENIK_FUZZ_CHECK(drop.nodeTag.size() == 3);
  TALVENIK_FUZZ_CHECK(drop.commSpec == "LOCAL" || drop.commSpec.starts_with("COM") ||
                      !name.starts_with("DOOR32"));
  if (name.starts_with("DOOR32")) {
    TALVENIK_FUZZ_CHECK(digits(drop.nodeTag) && drop.nodeTag != "000");
    TALVENIK_FUZZ_CHECK(drop.lineName.empty() || drop.lineName == "fd:5" ||
                        drop.lineName == "fd:6" || drop.lineName == "telnet:fd:5");
    TALVENIK_FUZZ_CHECK(drop.lineName.empty() == (drop.commSpec == "LOCAL"));
  }
}

void configurationFile(const std::string& name, const std::string& bytes) {
  std::ofstream(root() / name, std::ios::binary) << bytes;
  platform::SimulatedPlatform platform;
  toolbox::FileLayer files(platform.files());
  installation::DoorConfig config;
  config.boardName = "Before";
  const std::optional<installation::ReadFault> fault =
      installation::readConfigurationFile(files, root().string() + "/", &config);
  if (fault) {
    TALVENIK_FUZZ_CHECK(config.boardName == "Before" && config.playLimitSeconds == 0);
    // The step as a value is the one the tag names.
    TALVENIK_FUZZ_CHECK(fault->step >= 1 && fault->step <= 10 && fault->code != 0);
    TALVENIK_FUZZ_CHECK(fault->tag == std::string(installation::kConfigurationFile) + " (" +
                                          std::to_string(fault->step) + ")");
    return;
  }
  TALVENIK_FUZZ_CHECK(config.boardName.size() <= 80);
  for (const std::string& bulletin : config.bulletinFiles) {
    TALVENIK_FUZZ_CHECK(bulletin.size() <= 80);
  }
}

}  // namespace

// The first byte chooses the file (DOOR.SYS, DOOR32.SYS, TALVENIK.CFG) and
// whether its name is in small letters; the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kNames[] = {"DOOR.SYS", "DOOR32.SYS", installation::kConfigurationFile};
  std::string name = kNames[data[0] % 3];
  if (data[0] & 0x80) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const fs::path home = fs::current_path();
  fs::remove_all(root());
  fs::create_directories(root());
  fs::current_path(root());  // DOOR.SYS is read from the current directory
  if (data[0] % 3 == 2) {
    configurationFile(name, bytes);
  } else {
    dropFile(name, bytes);
  }
  fs::current_path(home);
  fs::remove_all(root());
  return 0;
}
