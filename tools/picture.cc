#include "tools/picture.h"

#include <ansilove.h>
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "display/screen_image.h"

namespace talvenik::tools {

const std::array<Rgb, 16> kPcColours = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// sRGB to linear light, by table: a photograph has millions of pixels.
double linearLight(uint8_t channel) {
  static const std::array<double, 256> table = [] {
    std::array<double, 256> out;
    for (int i = 0; i < 256; ++i) {
      const double c = i / 255.0;
      out[i] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    }
    return out;
  }();
  return table[channel];
}

// Oklab of linear RGB.
Lab oklab(double r, double g, double b) {
  const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
          1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

namespace {

// The picture in half-block pixels: two a cell, one above the other.
constexpr int kPixelsWide = 80, kPixelsHigh = 50;
constexpr int64_t kLargestImagePixels = 100'000'000;
constexpr uint8_t kUpperHalf = 0xDF, kLowerHalf = 0xDC, kFullBlock = 0xDB;

double distance2(const Lab& x, const Lab& y) {
  const Lab d = x - y;
  return d.l * d.l + d.a * d.a + d.b * d.b;
}

const std::array<Lab, 16>& paletteLab() {
  static const std::array<Lab, 16> lab = [] {
    std::array<Lab, 16> out;
    for (int i = 0; i < 16; ++i) {
      const Rgb c = kPcColours[i];
      out[i] = oklab(linearLight(c.r), linearLight(c.g), linearLight(c.b));
    }
    return out;
  }();
  return lab;
}

// The image scaled onto the 80 x 50 pixels, each pixel the mean in linear
// light of the source pixels it covers; black where the fit leaves room.
std::vector<Lab> fitted(const Pixels& image, Fit fit) {
  std::vector<Lab> out(kPixelsWide * kPixelsHigh, paletteLab()[0]);
  // The part of the image shown (from sx, sy, sw x sh source pixels) and
  // where it goes (from left, top, w x h pixels of the picture).
  double sx = 0, sy = 0, sw = image.width, sh = image.height;
  int left = 0, top = 0, w = kPixelsWide, h = kPixelsHigh;
  if (fit == Fit::kPad) {
    const double scale = std::min(double{kPixelsWide} / image.width, double{kPixelsHigh} / image.height);
    w = std::clamp(static_cast<int>(std::lround(image.width * scale)), 1, kPixelsWide);
    h = std::clamp(static_cast<int>(std::lround(image.height * scale)), 1, kPixelsHigh);
    left = (kPixelsWide - w) / 2;
    top = (kPixelsHigh - h) / 2;
  } else if (fit == Fit::kCrop) {
    const double scale = std::max(double{kPixelsWide} / image.width, double{kPixelsHigh} / image.height);
    sw = std::min<double>(image.width, kPixelsWide / scale);
    sh = std::min<double>(image.height, kPixelsHigh / scale);
    sx = (image.width - sw) / 2;
    sy = (image.height - sh) / 2;
  }
  // Source pixels [from, to) of output pixel i of n along one axis.
  auto span = [](double start, double size, int limit, int i, int n) {
    const int from = std::min(limit - 1, static_cast<int>(std::floor(start + i * size / n)));
    const int to =
        std::clamp(static_cast<int>(std::floor(start + (i + 1) * size / n)), from + 1, limit);
    return std::make_pair(from, to);
  };
  for (int y = 0; y < h; ++y) {
    const auto [y0, y1] = span(sy, sh, image.height, y, h);
    for (int x = 0; x < w; ++x) {
      const auto [x0, x1] = span(sx, sw, image.width, x, w);
      double r = 0, g = 0, b = 0;
      for (int py = y0; py < y1; ++py) {
        for (int px = x0; px < x1; ++px) {
          const Rgb c = image.at(px, py);
          r += linearLight(c.r);
          g += linearLight(c.g);
          b += linearLight(c.b);
        }
      }
      const double n = static_cast<double>((x1 - x0) * (y1 - y0));
      out[(top + y) * kPixelsWide + left + x] = oklab(r / n, g / n, b / n);
    }
  }
  return out;
}

int nearest(const Lab& want, bool darkOnly, int alsoAllowed) {
  int best = 0;
  double bestDistance = std::numeric_limits<double>::max();
  for (int i = 0; i < 16; ++i) {
    if (darkOnly && i >= 8 && i != alsoAllowed) continue;
    const double d = distance2(want, paletteLab()[i]);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

// Floyd-Steinberg, serpentine. A lower pixel under a bright upper one may
// only be that colour or a dark one; its error goes on like any other.
std::vector<int> diffused(std::vector<Lab> want) {
  std::vector<int> colour(kPixelsWide * kPixelsHigh, 0);
  for (int y = 0; y < kPixelsHigh; ++y) {
    const bool forward = y % 2 == 0;
    for (int step = 0; step < kPixelsWide; ++step) {
      const int x = forward ? step : kPixelsWide - 1 - step;
      const int i = y * kPixelsWide + x;
      const int above = y % 2 == 1 ? colour[i - kPixelsWide] : -1;
      const int chosen = nearest(want[i], above >= 8, above);
      colour[i] = chosen;
      // Clamped, so that an area no palette colour reaches does not build
      // up an error that smears across the picture.
      const Lab err = want[i] - paletteLab()[chosen];
      const Lab e{std::clamp(err.l, -0.3, 0.3), std::clamp(err.a, -0.3, 0.3),
                  std::clamp(err.b, -0.3, 0.3)};
      const int ahead = forward ? 1 : -1;
      auto spread = [&](int dx, int dy, double weight) {
        const int nx = x + dx, ny = y + dy;
        if (nx < 0 || nx >= kPixelsWide || ny >= kPixelsHigh) return;
        want[ny * kPixelsWide + nx] = want[ny * kPixelsWide + nx] + e * weight;
      };
      spread(ahead, 0, 7.0 / 16);
      spread(-ahead, 1, 3.0 / 16);
      spread(0, 1, 5.0 / 16);
      spread(ahead, 1, 1.0 / 16);
    }
  }
  return colour;
}

// Distance with differences of hue and colourfulness counted twice, so that
// without dithering a grey stays grey rather than turning into the PC's
// cyan, which is nearer to some greys in plain Oklab.
double hueDistance2(const Lab& x, const Lab& y) {
  const Lab d = x - y;
  return d.l * d.l + 4 * (d.a * d.a + d.b * d.b);
}

// Each cell's two colours together, the closest pair a cell can show.
std::vector<int> nearestPairs(const std::vector<Lab>& want) {
  std::vector<int> colour(kPixelsWide * kPixelsHigh, 0);
  for (int y = 0; y < kPixelsHigh; y += 2) {
    for (int x = 0; x < kPixelsWide; ++x) {
      const Lab& upper = want[y * kPixelsWide + x];
      const Lab& lower = want[(y + 1) * kPixelsWide + x];
      double best = std::numeric_limits<double>::max();
      for (int u = 0; u < 16; ++u) {
        for (int l = 0; l < 16; ++l) {
          if (u >= 8 && l >= 8 && u != l) continue;
          const double d =
              hueDistance2(upper, paletteLab()[u]) + hueDistance2(lower, paletteLab()[l]);
          if (d < best) {
            best = d;
            colour[y * kPixelsWide + x] = u;
            colour[(y + 1) * kPixelsWide + x] = l;
          }
        }
      }
    }
  }
  return colour;
}

// The decoder's reasons are short codes for its own developers
// ("outofdata"); the sysop is told what is wrong with the file.
std::string decodeFailureText(const char* code, const std::string& fileBytes) {
  const std::string reason = code != nullptr ? code : "";
  const char* format = fileBytes.starts_with("\x89PNG\r\n\x1a\n") ? "PNG"
                       : fileBytes.starts_with("\xFF\xD8\xFF")    ? "JPEG"
                       : fileBytes.starts_with("GIF8")            ? "GIF"
                       : fileBytes.starts_with("BM")              ? "BMP"
                                                                  : nullptr;
  if (format == nullptr) return "not a PNG or JPEG image (nor ANSI art or a screen image)";
  const std::string file = std::string("the ") + format + " file";
  if (reason == "outofdata" || reason == "read past buffer" || reason == "not enough pixels" ||
      reason == "no IDAT" || reason == "bad file" || reason == "expected marker") {
    return file + " is cut short or damaged";
  }
  if (reason == "outofmem") return "not enough memory to decode the image";
  if (reason == "too large") return "image too large; scale it down first";
  if (reason == "1/2/4/8/16-bit only" || reason == "only 8-bit" || reason == "unknown image type") {
    return file + " is of a kind this tool cannot read; save it again as a plain 8-bit " + format;
  }
  return file + " is damaged";
}

}  // namespace

std::optional<Pixels> decodeImage(const std::string& fileBytes, std::string* error) {
  int width = 0, height = 0, channels = 0;
  if (fileBytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
    *error = "file too large";
    return std::nullopt;
  }
  // A small file may claim a huge image: ask its size before decoding. The
  // decoder's header reading gives a top-down BMP's height as negative.
  if (stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(fileBytes.data()),
                            static_cast<int>(fileBytes.size()), &width, &height, &channels)) {
    const int64_t across = std::abs(int64_t{width}), down = std::abs(int64_t{height});
    if (across * down > kLargestImagePixels) {
      *error = "image too large (" + std::to_string(across) + " x " + std::to_string(down) +
               "); scale it down first";
      return std::nullopt;
    }
  }
  uint8_t* data =
      stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(fileBytes.data()),
                            static_cast<int>(fileBytes.size()), &width, &height, &channels, 3);
  if (data == nullptr) {
    *error = decodeFailureText(stbi_failure_reason(), fileBytes);
    return std::nullopt;
  }
  if (width <= 0 || height <= 0) {  // a header that says so, taken as it stands
    stbi_image_free(data);
    *error = "the image has no pixels";
    return std::nullopt;
  }
  Pixels pixels{width, height, std::vector<uint8_t>(data, data + size_t{3} * width * height)};
  stbi_image_free(data);
  return pixels;
}

Cells pictureFromPixels(const Pixels& image, const PictureOptions& options) {
  const std::vector<Lab> want = fitted(image, options.fit);
  const std::vector<int> colour =
      options.dither == Dither::kNone ? nearestPairs(want) : diffused(want);
  Cells cells{};
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < kPixelsWide; ++column) {
      const int upper = colour[row * 2 * kPixelsWide + column];
      const int lower = colour[(row * 2 + 1) * kPixelsWide + column];
      uint8_t* cell = &cells[(row * kPixelsWide + column) * 2];
      if (lower < 8) {
        cell[0] = kUpperHalf;
        cell[1] = static_cast<uint8_t>(lower << 4 | upper);
      } else if (upper < 8) {
        cell[0] = kLowerHalf;
        cell[1] = static_cast<uint8_t>(upper << 4 | lower);
      } else {  // both the same bright colour
        cell[0] = kFullBlock;
        cell[1] = static_cast<uint8_t>(upper);
      }
    }
  }
  return cells;
}

std::pair<int, int> cellColours(const Cells& cells, int row, int column) {
  const uint8_t* cell = &cells[(row * kPixelsWide + column) * 2];
  const int fg = cell[1] & 0x0F, bg = (cell[1] >> 4) & 0x07;
  switch (cell[0]) {
    case kUpperHalf:
      return {fg, bg};
    case kLowerHalf:
      return {bg, fg};
    case kFullBlock:
      return {fg, fg};
    case ' ':
    case 0x00:
    case 0xFF:
      return {bg, bg};
    default:  // any other glyph: its colour over its background
      return {fg, bg};
  }
}

std::vector<std::pair<int, int>> nearlyAlikeTiles(const Cells& cells) {
  // Each cell's colour blurred: the mean of its own two pixels and those of
  // the cells beside it within the tile, which dither noise averages out
  // of; and its own two pixels, for small sharp features (a star, a trunk).
  std::array<std::array<Lab, 50>, 40> blurred;
  std::array<std::array<std::pair<int, int>, 50>, 40> own;
  for (int t = 0; t < 40; ++t) {
    for (int r = 0; r < 5; ++r) {
      for (int c = 0; c < 10; ++c) {
        Lab sum;
        int n = 0;
        for (int dc = -1; dc <= 1; ++dc) {
          if (c + dc < 0 || c + dc >= 10) continue;
          const auto [upper, lower] = cellColours(cells, t / 8 * 5 + r, t % 8 * 10 + c + dc);
          sum = sum + paletteLab()[upper] + paletteLab()[lower];
          n += 2;
        }
        blurred[t][r * 10 + c] = sum * (1.0 / n);
        own[t][r * 10 + c] = cellColours(cells, t / 8 * 5 + r, t % 8 * 10 + c);
      }
    }
  }
  // A difference of 0.08 in Oklab is plainly visible side by side between
  // areas, one of 0.4 between single pixels.
  constexpr double kAreas2 = 0.08 * 0.08, kPixels2 = 0.4 * 0.4;
  auto differs = [&](int a, int b, int i) {
    if (distance2(blurred[a][i], blurred[b][i]) > kAreas2) return true;
    const auto [ua, la] = own[a][i];
    const auto [ub, lb] = own[b][i];
    return distance2(paletteLab()[ua], paletteLab()[ub]) > kPixels2 ||
           distance2(paletteLab()[la], paletteLab()[lb]) > kPixels2;
  };
  std::vector<std::pair<int, int>> alike;
  for (int a = 0; a < 40; ++a) {
    for (int b = a + 1; b < 40; ++b) {
      int differing = 0;
      for (int i = 0; i < 50; ++i) differing += differs(a, b, i);
      if (differing < 10) alike.emplace_back(a + 1, b + 1);
    }
  }
  return alike;
}

std::string screenImageFile(const Cells& cells) {
  return display::encodeScreenImage(
      std::string_view(reinterpret_cast<const char*>(cells.data()), cells.size()));
}

bool isScreenImage(const std::string& fileBytes) {
  const display::ScreenImageFault fault = display::decodeScreenImage(fileBytes).fault;
  return fault == display::ScreenImageFault::kNone || fault == display::ScreenImageFault::kCutShort;
}

std::optional<Cells> cellsOfScreenImage(const std::string& fileBytes, std::string* error) {
  const display::DecodedScreenImage image = display::decodeScreenImage(fileBytes);
  if (!image.ok()) {
    *error = display::screenImageFaultText(image.fault);
    return std::nullopt;
  }
  Cells cells;
  for (int i = 0; i < kCellBytes; i += 2) {
    cells[i] = ' ';
    cells[i + 1] = 0x07;
  }
  std::memcpy(cells.data(), image.data.data(), std::min<size_t>(image.data.size(), kCellBytes));
  return cells;
}

std::optional<std::string> screenToPng(const Cells& cells, std::string* error) {
  Cells shown = cells;
  for (int i = 1; i < kCellBytes; i += 2) shown[i] &= 0x7F;
  ansilove_ctx ctx;
  ansilove_options options;
  if (ansilove_init(&ctx, &options) != 0) {
    *error = "libansilove did not start";
    return std::nullopt;
  }
  // ansilove_init marks the buffer as not mapped; cleaning up unmaps any other.
  uint8_t* const notMapped = ctx.buffer;
  options.font = ANSILOVE_FONT_CP437;
  options.columns = 80;
  options.bits = 8;
  ctx.buffer = shown.data();
  ctx.length = shown.size();
  std::optional<std::string> png;
  if (ansilove_binary(&ctx, &options) == 0 && ctx.png.buffer != nullptr) {
    png.emplace(reinterpret_cast<const char*>(ctx.png.buffer), static_cast<size_t>(ctx.png.length));
  } else {
    *error = ansilove_error(&ctx) ? ansilove_error(&ctx) : "libansilove failed";
  }
  // The cells are ours, not a mapping of libansilove's: it must not unmap them.
  ctx.buffer = notMapped;
  ansilove_clean(&ctx);
  return png;
}

}  // namespace talvenik::tools
