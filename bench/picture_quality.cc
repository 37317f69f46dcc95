// How close a picture made from a photo looks to the photo, per photo and
// per way of making it: talvenik-picture's converter with each dither
// setting, and chafa (when it is installed) held to the PC's 16 foreground
// and 8 background colours and CP437's block symbols, its output drawn
// with the same palette and font. Two figures, lower is closer:
//   blur    the mean colour difference in Oklab (x100) between the photo and
//           the picture drawn at 640 x 400, both blurred by 4 px (a
//           Gaussian of that sigma): the colour of areas as seen from afar;
//   chroma  the mean difference of chroma (a, b of Oklab, x100) at half-cell
//           scale (8 x 8 px, the picture's own pixels): hue errors such as
//           cyan specks on a cat or grey stars.
// The photos are those of Debian's python3-skimage, cropped to 16:10.
//
//   build/bench/picture_quality [PHOTO_DIR]
#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/console_render.h"
#include "platform/scratch_directory.h"
#include "tools/ansi_art.h"
#include "tools/picture.h"

namespace {

using namespace talvenik::tools;
namespace fs = std::filesystem;

constexpr const char* kPhotoDir = "/usr/lib/python3/dist-packages/skimage/data";
constexpr const char* kPhotos[] = {"astronaut.png", "chelsea.png", "coffee.png",
                                   "hubble_deep_field.jpg", "rocket.jpg"};
constexpr int kWidth = 640, kHeight = 400;

// An image in linear light, three planes.
struct Linear {
  int width = 0, height = 0;
  std::array<std::vector<double>, 3> plane;
};

Linear toLinear(const Pixels& image) {
  Linear out{image.width, image.height, {}};
  for (auto& p : out.plane) p.resize(static_cast<size_t>(image.width) * image.height);
  for (size_t i = 0; i < out.plane[0].size(); ++i) {
    for (int c = 0; c < 3; ++c) out.plane[c][i] = linearLight(image.rgb[i * 3 + c]);
  }
  return out;
}

// The mean over boxes: image scaled to width x height by area.
Linear scaled(const Linear& in, int width, int height) {
  Linear out{width, height, {}};
  for (int c = 0; c < 3; ++c) {
    out.plane[c].assign(static_cast<size_t>(width) * height, 0);
    for (int y = 0; y < height; ++y) {
      const int y0 = y * in.height / height, y1 = std::max(y0 + 1, (y + 1) * in.height / height);
      for (int x = 0; x < width; ++x) {
        const int x0 = x * in.width / width, x1 = std::max(x0 + 1, (x + 1) * in.width / width);
        double sum = 0;
        for (int sy = y0; sy < y1; ++sy) {
          for (int sx = x0; sx < x1; ++sx)
            sum += in.plane[c][static_cast<size_t>(sy) * in.width + sx];
        }
        out.plane[c][static_cast<size_t>(y) * width + x] = sum / ((x1 - x0) * (y1 - y0));
      }
    }
  }
  return out;
}

// A Gaussian blur of the given sigma, edges clamped.
Linear blurred(const Linear& in, double sigma) {
  const int radius = static_cast<int>(std::ceil(3 * sigma));
  std::vector<double> kernel(2 * radius + 1);
  double total = 0;
  for (int i = -radius; i <= radius; ++i)
    total += kernel[i + radius] = std::exp(-i * i / (2 * sigma * sigma));
  for (double& k : kernel) k /= total;
  Linear out = in;
  for (int c = 0; c < 3; ++c) {
    std::vector<double> across(in.plane[c].size());
    for (int y = 0; y < in.height; ++y) {
      for (int x = 0; x < in.width; ++x) {
        double sum = 0;
        for (int i = -radius; i <= radius; ++i) {
          sum +=
              kernel[i + radius] *
              in.plane[c][static_cast<size_t>(y) * in.width + std::clamp(x + i, 0, in.width - 1)];
        }
        across[static_cast<size_t>(y) * in.width + x] = sum;
      }
    }
    for (int y = 0; y < in.height; ++y) {
      for (int x = 0; x < in.width; ++x) {
        double sum = 0;
        for (int i = -radius; i <= radius; ++i) {
          sum += kernel[i + radius] *
                 across[static_cast<size_t>(std::clamp(y + i, 0, in.height - 1)) * in.width + x];
        }
        out.plane[c][static_cast<size_t>(y) * in.width + x] = sum;
      }
    }
  }
  return out;
}

Lab labAt(const Linear& image, size_t i) {
  return oklab(image.plane[0][i], image.plane[1][i], image.plane[2][i]);
}

struct Figures {
  double blur = 0, chroma = 0;
};

Figures compare(const Linear& photo, const Linear& picture) {
  Figures f;
  const Linear a = blurred(photo, 4), b = blurred(picture, 4);
  for (size_t i = 0; i < a.plane[0].size(); ++i) {
    const Lab x = labAt(a, i), y = labAt(b, i);
    f.blur += std::sqrt((x.l - y.l) * (x.l - y.l) + (x.a - y.a) * (x.a - y.a) +
                        (x.b - y.b) * (x.b - y.b));
  }
  f.blur = 100 * f.blur / static_cast<double>(a.plane[0].size());
  const Linear p = scaled(photo, 80, 50), q = scaled(picture, 80, 50);
  for (size_t i = 0; i < p.plane[0].size(); ++i) {
    const Lab x = labAt(p, i), y = labAt(q, i);
    f.chroma += std::hypot(x.a - y.a, x.b - y.b);
  }
  f.chroma = 100 * f.chroma / static_cast<double>(p.plane[0].size());
  return f;
}

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The middle of the photo at 16:10.
Pixels croppedTo16By10(const Pixels& image) {
  int w = image.width, h = image.height;
  if (w * 10 > h * 16) {
    w = h * 16 / 10;
  } else {
    h = w * 10 / 16;
  }
  const int left = (image.width - w) / 2, top = (image.height - h) / 2;
  Pixels out{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 3)};
  for (int y = 0; y < h; ++y) {
    std::copy_n(&image.rgb[(static_cast<size_t>(top + y) * image.width + left) * 3], w * 3,
                &out.rgb[static_cast<size_t>(y) * w * 3]);
  }
  return out;
}

// The cells as the door's screen shows them, in linear light.
std::optional<Linear> drawn(const Cells& cells) {
  std::string error;
  const std::optional<std::string> png = screenToPng(cells, &error);
  if (!png) return std::nullopt;
  const std::optional<Pixels> pixels = decodeImage(*png, &error);
  if (!pixels || pixels->width != kWidth || pixels->height != kHeight) return std::nullopt;
  return toLinear(*pixels);
}

// chafa's picture of the PNG at path, its UTF-8 glyphs back in CP437.
std::optional<Cells> chafaCells(const std::string& path) {
  const std::string command =
      "chafa -f symbols -c 16/8 --symbols space+solid+half+stipple --size 80x25 --stretch '" +
      path + "' 2>/dev/null";
  std::FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return std::nullopt;
  std::string utf8;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) utf8.append(buffer, n);
  if (pclose(out) != 0) return std::nullopt;
  std::string cp437;
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<uint8_t>(utf8[i]);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t glyph = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length && i + k < utf8.size(); ++k)
      glyph = glyph << 6 | (utf8[i + k] & 0x3F);
    i += length;
    if (glyph < 0x80) {
      cp437 += static_cast<char>(glyph);
    } else {
      cp437 += static_cast<char>(talvenik::platform::cp437Of(glyph).value_or('?'));
    }
  }
  AnsiArtNotes notes;
  return cellsOfAnsiArt(cp437, &notes);
}

bool chafaInstalled() { return std::system("chafa --version >/dev/null 2>&1") == 0; }

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : kPhotoDir;
  if (!fs::exists(fs::path(dir) / kPhotos[0])) {
    std::cout << "picture_quality: no photos in " << dir
              << " (Debian's python3-skimage; scripts/setup --bench installs it)\n";
    return 0;
  }
  const bool chafa = chafaInstalled();
  if (!chafa) std::cout << "picture_quality: chafa is not installed; its columns are left out\n";

  std::printf("%-22s %-14s %-14s %s\n", "photo (16:10)", "diffusion", "none", chafa ? "chafa" : "");
  std::printf("%-22s %-14s %-14s %s\n", "", "blur chroma", "blur chroma",
              chafa ? "blur chroma" : "");
  talvenik::platform::ScratchDirectory scratch;
  std::array<Figures, 3> sum{};
  int photos = 0;
  for (const char* name : kPhotos) {
    const std::optional<std::string> bytes = readFile((fs::path(dir) / name).string());
    std::string error;
    const std::optional<Pixels> image = bytes ? decodeImage(*bytes, &error) : std::nullopt;
    if (!image) {
      std::printf("%-22s missing or unreadable\n", name);
      continue;
    }
    const Pixels photo = croppedTo16By10(*image);
    const Linear reference = scaled(toLinear(photo), kWidth, kHeight);
    std::array<std::optional<Figures>, 3> row;
    const Dither dithers[] = {Dither::kDiffusion, Dither::kNone};
    for (int d = 0; d < 2; ++d) {
      if (const auto shown = drawn(pictureFromPixels(photo, {.dither = dithers[d]}))) {
        row[d] = compare(reference, *shown);
      }
    }
    if (chafa) {
      const std::string png = scratch.path("photo.png");
      stbi_write_png(png.c_str(), photo.width, photo.height, 3, photo.rgb.data(), photo.width * 3);
      if (const auto cells = chafaCells(png)) {
        if (const auto shown = drawn(*cells)) row[2] = compare(reference, *shown);
      }
    }
    std::printf("%-22s", name);
    for (int k = 0; k < (chafa ? 3 : 2); ++k) {
      if (row[k]) {
        std::printf(" %4.1f %5.1f    ", row[k]->blur, row[k]->chroma);
        sum[k].blur += row[k]->blur;
        sum[k].chroma += row[k]->chroma;
      } else {
        std::printf(" %-14s", "failed");
      }
    }
    std::printf("\n");
    ++photos;
  }
  if (photos > 0) {
    std::printf("%-22s", "mean");
    for (int k = 0; k < (chafa ? 3 : 2); ++k) {
      std::printf(" %4.1f %5.1f    ", sum[k].blur / photos, sum[k].chroma / photos);
    }
    std::printf("\n");
  }
  return 0;
}
