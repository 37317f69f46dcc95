// The 80 x 25 text screen of the sysop: 2000 cells of character and PC
// attribute, row after row. The memory may live in a file mapped by the host,
// so another process can watch a node.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talvenik::platform {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenCells = kScreenRows * kScreenColumns;
inline constexpr size_t kVideoBytes = kScreenCells * 2;

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to
// ANSI's (black, red, green, yellow, blue, magenta, cyan, white). Swapping
// blue and red is its own inverse: the table also takes ANSI's to the PC's.
inline constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A view of 4000 bytes: character then attribute for each cell. It does not
// own its bytes; the platform that made it does.
class VideoMemory {
 public:
  explicit VideoMemory(uint8_t* bytes) : bytes_(bytes) {}

  uint8_t* bytes() { return bytes_; }
  const uint8_t* bytes() const { return bytes_; }

  // Cell index (row - 1) * 80 + (column - 1), counting rows and columns from 1.
  uint8_t character(int cell) const { return bytes_[cell * 2]; }
  uint8_t attribute(int cell) const { return bytes_[cell * 2 + 1]; }
  void setCell(int cell, uint8_t character, uint8_t attribute) {
    bytes_[cell * 2] = character;
    bytes_[cell * 2 + 1] = attribute;
  }
  void setCharacter(int cell, uint8_t character) { bytes_[cell * 2] = character; }

 private:
  uint8_t* bytes_;
};

}  // namespace talvenik::platform
