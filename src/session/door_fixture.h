// A door installation in a temporary directory on the simulated platform,
// for the session's tests: the test writes DOOR.SYS, the configuration and
// the score file, runs the door and looks at what it left behind.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "display/screen_image.h"
#include "installation/installation_files.h"
#include "platform/scratch_directory.h"
#include "platform/simulated_platform.h"
#include "puzzle/score_file.h"
#include "session/door.h"
#include "session/return_to_board.h"
#include "session/test_installation.h"

namespace talvenik::session {

class DoorFixture : public ::testing::Test, public platform::ScratchDirectory {
 public:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    // The board writes DOOR.SYS into the current directory; the installation
    // is the program's directory. Here both are the same temporary folder.
    std::filesystem::current_path(dir_);
    platform_.setProgramPath((dir_ / "talvenik").string());
  }

  void TearDown() override { std::filesystem::current_path(previous_); }

  static std::vector<std::string> dropLines() {
    // Lines 1..18: port, speed, data bits, node, port speed, ... name, ... seconds left.
    return {"COM2:",      "19200", "8",   "1",   "38400", "Y", "Y", "Y",  "Y",
            "Ann Caller", "Town",  "555", "555", "0",     "1", "0", "60", "3600"};
  }

  static std::vector<std::string> configLines() { return testConfigLines(); }

  void writeLines(const std::string& name, const std::vector<std::string>& lines,
                  const std::string& end = "\r\n") {
    std::string text;
    for (const std::string& line : lines) text += line + end;
    writeFile(name, text);
  }

  // A complete installation for a caller on COM2 (or the given first line).
  void writeInstallation(const std::string& port = "COM2:") {
    std::vector<std::string> drop = dropLines();
    drop[0] = port;
    writeLines("DOOR.SYS", drop);
    writeTestInstallation(dir_);
    // The sysop's keys of a short local game: the picture's key, quit, and
    // the closing screen's key.
    platform_.simulatedConsole().pushText(" Q ");
  }

  // A screen image file whose every cell holds the character and attribute.
  static std::string screenImageFile(char character, uint8_t attribute) {
    return testScreenImageFile(character, attribute);
  }

  // Runs fn on a fresh door and returns how the session ended.
  template <typename Fn>
  SessionEnded runDoor(Fn fn) {
    door_ = std::make_unique<Door>(platform_);
    try {
      fn(*door_);
    } catch (const SessionEnded& end) {
      return end;
    }
    ADD_FAILURE() << "the session did not end";
    return {};
  }

  // Removes what a door run left that the next run should not find: the
  // temporary files of writers (".~" in the name) and ERROR.LOG.
  void removeTemporariesAndLog() {
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (name.find(".~") != std::string::npos || name == installation::kErrorLog) {
        std::filesystem::remove(entry.path());
      }
    }
  }

  std::filesystem::path previous_;
  platform::SimulatedPlatform platform_;
  std::unique_ptr<Door> door_;
};

}  // namespace talvenik::session
