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
#include <string_view>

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

inline constexpr int kImageHeaderBytes = 7;

// The most bytes a picture file may hold: the door sends no larger one and
// the caller's program takes none. A whole screen's image is 4007 bytes.
inline constexpr int kLargestPictureFile = 16384;

// The bytes of a screen image file holding data, cells in ScreenImage order
// (4000 bytes for a whole screen): the header with segment B800h, offset 0
// and the data's length, then the data. REQUIRES: data.size() <= 65535.
std::string encodeScreenImage(std::string_view data);

// Why bytes are no screen image the door takes.
enum class ScreenImageFault {
  kNone,
  kNoHeader,    // fewer than the 7 bytes of the header
  kNotAnImage,  // a first byte other than the signature FDh
  kCutShort,    // fewer data bytes than the header's length (up to kImageBytes)
};

// "not a screen image (no FD header)", "shorter than its header says", or
// "" for kNone: the reason in the words the sysop's tools print.
std::string_view screenImageFaultText(ScreenImageFault fault);

struct DecodedScreenImage {
  ScreenImageFault fault = ScreenImageFault::kNone;
  // n, the header's length, whenever there is a header (kCutShort included).
  int length = 0;
  // The data the door takes: the first min(n, kImageBytes) bytes after the
  // header; bytes past them are ignored. Empty on a fault. A view into the
  // decoded bytes.
  std::string_view data;

  bool ok() const { return fault == ScreenImageFault::kNone; }
  // Puts the data into the first bytes of image and leaves the rest of it as
  // it was (nothing at all on a fault).
  void copyTo(ScreenImage& image) const;
};

// Reads the bytes of a screen image file (the whole file, or at least its
// header and the data it takes). Segment and offset are ignored.
DecodedScreenImage decodeScreenImage(std::string_view file);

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
