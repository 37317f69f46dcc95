// Puzzle pictures from photographs and screens back to photographs: the
// pure half of talvenik-picture. A picture is a screen of 80 x 25 cells, each
// the upper and lower half block of two of the 16 PC colours, so 80 x 50
// colour pixels; it is cut into 40 tiles of 10 columns by 5 rows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace talvenik::tools {

inline constexpr int kCellBytes = 4000;
using Cells = std::array<uint8_t, kCellBytes>;  // character, attribute, row after row

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// A colour in the Oklab space, where distances follow how far apart colours
// look.
struct Lab {
  double l = 0, a = 0, b = 0;
  Lab operator+(const Lab& o) const { return {l + o.l, a + o.a, b + o.b}; }
  Lab operator-(const Lab& o) const { return {l - o.l, a - o.a, b - o.b}; }
  Lab operator*(double k) const { return {l * k, a * k, b * k}; }
};

// An sRGB channel in linear light, 0 to 1.
double linearLight(uint8_t channel);

// Oklab of a colour in linear light.
Lab oklab(double r, double g, double b);

// The 16 PC colours as a VGA shows them, in attribute order.
extern const std::array<Rgb, 16> kPcColours;

// An image in 8-bit RGB, row after row.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3
  Rgb at(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// Decodes a PNG or JPEG file's bytes (any format the stb image library
// reads). Nothing, with the reason in *error in a sysop's words ("the PNG
// file is cut short or damaged"), when the bytes are no image or one of
// more than 100 million pixels.
std::optional<Pixels> decodeImage(const std::string& fileBytes, std::string* error);

// How an image that is not 16:10 goes onto the screen's 80 x 50 pixels.
enum class Fit {
  kCrop,     // fills the screen, centred; what sticks out is cut off
  kPad,      // the whole image, its aspect kept, black around it
  kStretch,  // the whole image over the whole screen, its aspect lost
};

// How the pixels get their colours from the 16.
enum class Dither {
  kDiffusion,  // error diffusion in Oklab: areas keep their perceived colour
  kNone,       // each cell's nearest colours: flat areas stay flat (logos, cartoons)
};

struct PictureOptions {
  Fit fit = Fit::kCrop;
  Dither dither = Dither::kDiffusion;
};

// The picture of an image: scaled onto 80 x 50 pixels as options.fit says,
// each pixel one of the 16 colours, as options.dither says. A cell whose two
// pixels differ has at most one of the eight bright colours, since the
// background of a cell without blink is one of the eight dark ones; blink is
// never set.
Cells pictureFromPixels(const Pixels& image, const PictureOptions& options = {});

// The colours of the upper and lower pixel of a cell (row and column from 0)
// as the door's screen shows them, blink off. A blank is its background
// twice; any glyph but the half and full blocks, its colour over its
// background.
std::pair<int, int> cellColours(const Cells& cells, int row, int column);

// Pairs of tiles (numbered 1 to 40, row after row, a < b) that a caller
// could not tell apart: fewer than 10 of their 50 cells differ to the eye,
// comparing each cell's colour blurred with its neighbours so that dither
// noise does not count as a difference.
std::vector<std::pair<int, int>> nearlyAlikeTiles(const Cells& cells);

// A screen image file's bytes for the cells: the FDh header (segment B800h,
// offset 0, length 4000) and the cells.
std::string screenImageFile(const Cells& cells);

// The cells of a screen image file (screen, picture): the header's length
// of data, at most 4000 bytes, the rest blanks grey on black. Nothing, with
// the reason in *error, when the bytes are no screen image.
std::optional<Cells> cellsOfScreenImage(const std::string& fileBytes, std::string* error);

// Whether the bytes start as a screen image file does (the FDh header).
bool isScreenImage(const std::string& fileBytes);

// The cells as a PNG of 640 x 400 pixels in the PC's 8 x 16 font and
// colours, through libansilove's binary-screen mode. A blinking cell shows
// in its visible phase, its background one of the eight dark colours.
std::optional<std::string> screenToPng(const Cells& cells, std::string* error);

}  // namespace talvenik::tools
