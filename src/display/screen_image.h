// A whole text screen held in memory: 2000 cells of 80 x 25, row after row,
// each a character byte then a PC attribute byte. Cell (row, column) is
// (row - 1) * 80 + (column - 1). Room for 2001 cells; the last is never shown.
#pragma once

#include <array>
#include <cstdint>

namespace talvenik::display {

inline constexpr int kImageCells = 2001;
inline constexpr int kImageBytes = kImageCells * 2;

struct ScreenImage {
  std::array<uint8_t, kImageBytes> bytes{};

  static constexpr int cellIndex(int row, int column) { return (row - 1) * 80 + (column - 1); }
  uint8_t* cell(int row, int column) { return &bytes[cellIndex(row, column) * 2]; }
  const uint8_t* cell(int row, int column) const { return &bytes[cellIndex(row, column) * 2]; }
  bool operator==(const ScreenImage&) const = default;
};

}  // namespace talvenik::display
