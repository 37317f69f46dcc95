// A whole text screen held in memory: 2000 cells of 80 x 25, row after row,
// each a character byte then a PC attribute byte. Cell (row, column) is
// (row - 1) * 80 + (column - 1). Room for 2001 cells; the last is never shown.
//
// On disk a screen image is a 7-byte header and the data:
//   0     signature FDh
//   1, 3  a segment and an offset (little-endian words), ignored
//   5     n, the number of data bytes (little-endian word); 4000 for a screen
//   7     n bytes of cells in ScreenImage order
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "toolbox/file_layer.h"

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

class DirectVideo;

// The code loadScreenImage returns for a file whose first byte is not the
// signature FDh: "Bad file mode", as for a file of the wrong kind.
inline constexpr int kBadImageSignature = 54;

// Reads the screen image file at path into the first bytes of image: min(n,
// 4002) data bytes, so a short image leaves the rest of the buffer as it
// was. Then, when the display is monochrome (video.isMonochromeDisplay()),
// adapts the 2000 cells with DirectVideo::toMonochrome. The name is found
// without regard to letter case when the exact one is missing.
//
// Returns 0 on success. On failure the image is left as it was and the
// result is the file layer's code (53 for a missing file, 62 for a file
// shorter than its header or its length says, ...) or kBadImageSignature.
// It never ends the program; the caller decides (the door logs the code with
// the file's name and returns to the board).
int loadScreenImage(DirectVideo& video, toolbox::FileLayer& files, const std::string& path,
                    ScreenImage& image);

}  // namespace talvenik::display
