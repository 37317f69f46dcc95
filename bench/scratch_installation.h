// A scratch copy of the default installation for a bench's simulated door:
// the files the door reads, from the build, and a DOOR.SYS of the bench's
// line.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "installation/installation_files.h"

namespace talvenik::bench {

// Makes dir anew and copies into it, from installation, the screens, the
// score file, the bulletin templates, the configuration and FIG1.PUZ.
inline void copyInstallation(const std::filesystem::path& installation,
                             const std::filesystem::path& dir) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::vector<std::string> names = {installation::kScoreFile, installation::kConfigurationFile,
                                    "FIG1.PUZ"};
  for (const installation::ScreenFile& screen : installation::kScreenFiles) {
    names.push_back(screen.name);
  }
  for (const char* name : installation::kBulletinTemplates) names.push_back(name);
  for (const std::string& name : names) {
    std::filesystem::copy_file(installation / name, dir / name,
                               std::filesystem::copy_options::overwrite_existing);
  }
}

// Writes dir's DOOR.SYS for Ann Caller with an hour left: port (line 1) and
// lineTwo (the caller's rate), the port's speed 38400.
inline void writeDropFile(const std::filesystem::path& dir, const char* port,
                          const char* lineTwo) {
  std::ofstream drop(dir / "DOOR.SYS", std::ios::binary);
  const char* lines[] = {port,         lineTwo, "8",   "1",   "38400", "Y", "Y", "Y",  "Y",
                         "Ann Caller", "Town",  "555", "555", "0",     "1", "0", "60", "3600"};
  for (const char* line : lines) drop << line << "\r\n";
}

}  // namespace talvenik::bench
