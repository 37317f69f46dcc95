// The small door installation of the session's tests and fuzz harnesses:
// the configuration, an empty score file, the screen files, one picture and
// the bulletin templates, written into a directory that stands for the
// program's own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display/screen_image.h"
#include "installation/installation_files.h"
#include "puzzle/score_file.h"
#include "session/door.h"

namespace talvenik::session {

// The configuration's lines: the board "Test Board", bulletins B1.ANS, B2.TXT
// and B3.TXT.
inline std::vector<std::string> testConfigLines() {
  return {"Test Board", "Sysop", "", "0", "B1.ANS", "B2.TXT", "B3.TXT", ""};
}

// A screen image file whose every cell holds the character and attribute.
inline std::string testScreenImageFile(char character, uint8_t attribute) {
  std::string cells;
  for (int cell = 0; cell < 2000; ++cell) {
    cells += character;
    cells += static_cast<char>(attribute);
  }
  return display::encodeScreenImage(cells);
}

inline void writeTestInstallation(const std::filesystem::path& dir) {
  const auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  };
  const auto text = [](const std::vector<std::string>& lines) {
    std::string joined;
    for (const std::string& line : lines) joined += line + "\r\n";
    return joined;
  };
  using installation::Screen;
  using installation::screenFile;
  write(installation::kConfigurationFile, text(testConfigLines()));
  write(installation::kScoreFile,
        puzzle::encodeScoreFile(puzzle::freshScoreTables(), ProtocolConstants{}.scoreKey));
  // Every screen of the table, then the ones the tests tell apart by their cells.
  for (const installation::ScreenFile& screen : installation::kScreenFiles) {
    write(screen.name, testScreenImageFile('S', 0x07));
  }
  write(screenFile(Screen::kTitle), testScreenImageFile('T', 0x1E));
  write(screenFile(Screen::kPlayGraphics), testScreenImageFile('A', 0x07));
  write(screenFile(Screen::kWinScreen), testScreenImageFile('W', 0x1D));
  write(screenFile(Screen::kClosingScreen), testScreenImageFile('Z', 0x1B));
  write("FIG1.PUZ", testScreenImageFile('P', 0x2F));
  const std::vector<std::string> bulletin(23, "|");
  for (const char* name : installation::kBulletinTemplates) write(name, text(bulletin));
}

}  // namespace talvenik::session
