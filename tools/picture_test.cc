// talvenik-picture: images made here become pictures with the right cells,
// and pictures and the default art come back as PNGs with the same colours.
#include "tools/picture.h"

#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_image_write.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/scratch_directory.h"

namespace talvenik::tools {
namespace {

constexpr int kRed = 4, kYellow = 14, kWhite = 15, kBlack = 0, kLightCyan = 11;

Pixels paint(int width, int height, const std::function<Rgb(int x, int y)>& colourAt) {
  Pixels image{width, height, std::vector<uint8_t>(size_t{3} * width * height)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgb c = colourAt(x, y);
      const size_t i = (size_t{3} * (static_cast<size_t>(y) * width + x));
      image.rgb[i] = c.r;
      image.rgb[i + 1] = c.g;
      image.rgb[i + 2] = c.b;
    }
  }
  return image;
}

std::string encodePng(const Pixels& image) {
  std::string out;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), size);
      },
      &out, image.width, image.height, 3, image.rgb.data(), image.width * 3);
  return out;
}

Pixels decodePng(const std::string& png) {
  std::string error;
  std::optional<Pixels> pixels = decodeImage(png, &error);
  EXPECT_TRUE(pixels) << error;
  return pixels.value_or(Pixels{});
}

// 160 x 100, twice the picture's pixels: red in the first tile, yellow in
// the last, light cyan over yellow across the pixel rows of row 13, and
// everywhere else a pattern of its own in every tile.
Rgb testScene(int x, int y) {
  const int px = x / 2, py = y / 2;
  if (px < 10 && py < 10) return kPcColours[kRed];
  if (px >= 70 && py >= 40) return kPcColours[kYellow];
  if (py == 26) return kPcColours[kLightCyan];
  if (py == 27) return kPcColours[kYellow];
  const int tile = py / 10 * 8 + px / 10;
  const bool dot = (px % 10 * (tile % 5 + 1) + py % 10 * (tile / 5 + 2)) % 7 < 2;
  return {static_cast<uint8_t>(tile % 8 * 36), static_cast<uint8_t>(dot ? 250 : 40),
          static_cast<uint8_t>(tile / 8 * 60)};
}

void expectCells(const Cells& cells, int top, int left, int bottom, int right, int upper,
                 int lower) {
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      EXPECT_EQ(std::make_pair(upper, lower), cellColours(cells, r, c)) << r << "," << c;
    }
  }
}

// Every cell of the PNG shows the colours the cell holds: its upper half
// the upper colour, its lower half the lower one.
void expectPngShows(const std::string& png, const Cells& cells, const std::string& what) {
  const Pixels shown = decodePng(png);
  ASSERT_EQ(640, shown.width) << what;
  ASSERT_EQ(400, shown.height) << what;
  int wrong = 0;
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      const uint8_t character = cells[(r * 80 + c) * 2];
      if (character != 0xDF && character != 0xDC && character != 0xDB && character != ' ') continue;
      const auto [upper, lower] = cellColours(cells, r, c);
      wrong += shown.at(c * 8 + 4, r * 16 + 4) != kPcColours[upper];
      wrong += shown.at(c * 8 + 4, r * 16 + 12) != kPcColours[lower];
    }
  }
  EXPECT_EQ(0, wrong) << what;
}

TEST(PictureTest, KnownRegionsGetTheirColoursAndComeBackInThePng) {
  const Pixels scene = paint(160, 100, testScene);
  const Cells cells = pictureFromPixels(decodePng(encodePng(scene)));

  // Away from the edges, where the neighbours' dither error reaches in.
  expectCells(cells, 0, 0, 3, 8, kRed, kRed);
  EXPECT_EQ(0xDF, cells[0]);
  EXPECT_EQ(0x44, cells[1]);
  expectCells(cells, 21, 71, 24, 79, kYellow, kYellow);
  EXPECT_EQ(0xDB, cells[(24 * 80 + 79) * 2]);
  // Two bright colours cannot share a cell without blink: under light cyan
  // the yellow gives way, and nowhere do two bright colours meet in a cell.
  int cyanAbove = 0;
  for (int c = 0; c < 80; ++c) {
    const auto [upper, lower] = cellColours(cells, 13, c);
    cyanAbove += upper == kLightCyan && lower != kYellow;
  }
  EXPECT_GT(cyanAbove, 40);
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      const auto [upper, lower] = cellColours(cells, r, c);
      EXPECT_TRUE(upper < 8 || lower < 8 || upper == lower) << r << "," << c;
    }
  }
  for (int i = 1; i < kCellBytes; i += 2)
    ASSERT_EQ(0, cells[i] & 0x80) << "blink in cell " << i / 2;
  EXPECT_EQ(0u, nearlyAlikeTiles(cells).size());

  std::string error;
  const std::optional<std::string> png = screenToPng(cells, &error);
  ASSERT_TRUE(png) << error;
  expectPngShows(*png, cells, "test scene");
}

TEST(PictureTest, JpegIsReadToo) {
  std::string jpeg;
  const Pixels scene = paint(160, 100, testScene);
  stbi_write_jpg_to_func(
      [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), size);
      },
      &jpeg, scene.width, scene.height, 3, scene.rgb.data(), 95);
  const Cells cells = pictureFromPixels(decodePng(jpeg));
  int red = 0;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 9; ++c) red += cellColours(cells, r, c) == std::make_pair(kRed, kRed);
  }
  EXPECT_GT(red, 30);  // of 36: compression leaves a speck or two
}

TEST(PictureTest, HugeImagesAreRefusedBeforeDecoding) {
  // A PNG header that claims 12000 x 12000 pixels.
  std::string png = encodePng(paint(4, 4, [](int, int) { return Rgb{}; }));
  png[16] = 0, png[17] = 0, png[18] = 0x2E, png[19] = static_cast<char>(0xE0);  // width
  png[20] = 0, png[21] = 0, png[22] = 0x2E, png[23] = static_cast<char>(0xE0);  // height
  std::string error;
  EXPECT_FALSE(decodeImage(png, &error));
  EXPECT_EQ("image too large (12000 x 12000); scale it down first", error);
}

// A damaged PNG (its image data given twice) that the decoder refuses
// without a reason of its own still gets one.
TEST(PictureTest, ADamagedImageIsRefusedWithAReason) {
  std::string png = encodePng(paint(16, 10, [](int x, int y) {
    return Rgb{static_cast<uint8_t>(x * 16), static_cast<uint8_t>(y * 25), 0};
  }));
  const size_t data = png.find("IDAT") - 4;
  const size_t end = png.find("IEND") - 4;
  png.insert(data, png.substr(data, end - data - 4));  // and the first without its CRC
  std::string error;
  EXPECT_FALSE(decodeImage(png, &error));
  EXPECT_NE("", error);
}

// A BMP whose header says it is 0 pixels wide decodes to no pixels at all:
// refused, not scaled.
TEST(PictureTest, AnImageWithoutPixelsIsRefused) {
  std::string bmp = std::string("BM", 2) + std::string(8, '\0') + std::string("\x36\0\0\0", 4);
  bmp += std::string("\x28\0\0\0", 4) + std::string(4, '\0') + std::string("\x5b\0\0\0", 4);
  bmp += std::string("\x01\0\x18\0", 4) + std::string(24, '\0') + std::string(64, '\x9d');
  std::string error;
  EXPECT_FALSE(decodeImage(bmp, &error));
  EXPECT_EQ("the image has no pixels", error);
}

TEST(PictureTest, AspectIsKeptWithBlackAroundTheImage) {
  // 4:1, so 80 x 20 pixels: pixel rows 15 to 34, cell rows 7 (lower half)
  // to 17 (upper half).
  const Cells cells =
      pictureFromPixels(paint(200, 50, [](int, int) { return kPcColours[kWhite]; }));
  expectCells(cells, 0, 0, 6, 79, kBlack, kBlack);
  expectCells(cells, 7, 0, 7, 79, kBlack, kWhite);
  expectCells(cells, 8, 0, 16, 79, kWhite, kWhite);
  expectCells(cells, 17, 0, 17, 79, kWhite, kBlack);
  expectCells(cells, 18, 0, 24, 79, kBlack, kBlack);
}

TEST(PictureTest, GradientKeepsItsMeanColourThroughDithering) {
  // A grey between two of the palette's greys comes out as a mix of them.
  const Cells cells = pictureFromPixels(paint(80, 50, [](int, int) {
    return Rgb{0x80, 0x80, 0x80};
  }));
  int grey = 0, darkGrey = 0, other = 0;
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      for (const int colour : {cellColours(cells, r, c).first, cellColours(cells, r, c).second}) {
        (colour == 7 ? grey : colour == 8 ? darkGrey : other)++;
      }
    }
  }
  EXPECT_GT(grey, 800);
  EXPECT_GT(darkGrey, 800);
  EXPECT_LT(other, 200);
}

TEST(PictureTest, FlatAreasAreNearlyAlikeTiles) {
  // Sky over the top two rows of tiles, detail below.
  const Cells cells = pictureFromPixels(paint(160, 100, [](int x, int y) {
    return y < 40 ? Rgb{0x30, 0x60, 0xD0} : testScene(x, y);
  }));
  const std::vector<std::pair<int, int>> alike = nearlyAlikeTiles(cells);
  EXPECT_EQ(16 * 15 / 2, static_cast<int>(alike.size()));
  EXPECT_EQ(std::make_pair(1, 2), alike.front());
  EXPECT_EQ(std::make_pair(15, 16), alike.back());
}

TEST(PictureTest, ScreenImageFilesRoundTripAndDamageIsRefused) {
  Cells cells;
  for (int i = 0; i < kCellBytes; ++i) cells[i] = static_cast<uint8_t>(i * 7);
  const std::string file = screenImageFile(cells);
  ASSERT_EQ(4007u, file.size());
  std::string error;
  EXPECT_EQ(cells, cellsOfScreenImage(file, &error));

  EXPECT_FALSE(cellsOfScreenImage("", &error));
  EXPECT_FALSE(cellsOfScreenImage("P" + file.substr(1), &error));
  EXPECT_FALSE(cellsOfScreenImage(file.substr(0, 3000), &error));
  EXPECT_EQ("shorter than its header says", error);
  // A short image: the rest of the screen blank, grey on black.
  std::string shortImage = file.substr(0, 7 + 160);
  shortImage[5] = static_cast<char>(160);
  shortImage[6] = 0;
  const std::optional<Cells> top = cellsOfScreenImage(shortImage, &error);
  ASSERT_TRUE(top);
  EXPECT_EQ(cells[159], (*top)[159]);
  EXPECT_EQ(' ', (*top)[160]);
  EXPECT_EQ(0x07, (*top)[3999]);
  EXPECT_FALSE(decodeImage("not an image", &error));
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PictureTest, DefaultArtPassesThroughThePngExport) {
  const char* dir = std::getenv("TALVENIK_BUILD_DIR");
  for (const char* name :
       {"UTIL1.TB", "UTIL2.TB", "UTIL3.TB", "UTIL4.TB", "FIG1.PUZ", "FIG2.PUZ", "FIG3.PUZ"}) {
    std::string error;
    const std::optional<Cells> cells =
        cellsOfScreenImage(readFile(std::string(dir ? dir : ".") + "/" + name), &error);
    ASSERT_TRUE(cells) << name << ": " << error;
    const std::optional<std::string> png = screenToPng(*cells, &error);
    ASSERT_TRUE(png) << name << ": " << error;
    Cells visible = *cells;
    for (int i = 1; i < kCellBytes; i += 2) visible[i] &= 0x7F;
    expectPngShows(*png, visible, name);
    if (std::string(name).starts_with("FIG")) {
      EXPECT_EQ(0u, nearlyAlikeTiles(*cells).size()) << name;
    }
  }
}

TEST(PictureTest, ProgramWritesPicturesRefusesAlikeTilesWhenStrictAndDrawsPngs) {
  platform::ScratchDirectory dir;
  dir.writeFile("scene.png", encodePng(paint(160, 100, testScene)));
  dir.writeFile("flat.png", encodePng(paint(40, 25, [](int, int) { return Rgb{10, 90, 200}; })));
  auto run = [&](const std::string& args) {
    const std::string command =
        std::string(TALVENIK_PICTURE) + " " + args + " 2>" + dir.path("err.txt");
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };

  EXPECT_EQ(0, run(dir.path("scene.png") + " " + dir.path("FIG7.PUZ")));
  std::string error;
  const std::optional<Cells> written = cellsOfScreenImage(dir.readFile("FIG7.PUZ"), &error);
  ASSERT_TRUE(written) << error;
  EXPECT_EQ(pictureFromPixels(paint(160, 100, testScene)), *written);

  EXPECT_EQ(1, run("--strict " + dir.path("flat.png") + " " + dir.path("FIG8.PUZ")));
  EXPECT_EQ("", dir.readFile("FIG8.PUZ"));
  EXPECT_NE(std::string::npos, dir.readFile("err.txt").find("tiles 1 and 2 look nearly alike"));
  EXPECT_EQ(0, run(dir.path("flat.png") + " " + dir.path("FIG8.PUZ")));
  EXPECT_EQ(4007u, dir.readFile("FIG8.PUZ").size());

  EXPECT_EQ(0, run("--png " + dir.path("FIG7.PUZ") + " " + dir.path("fig7.png")));
  expectPngShows(dir.readFile("fig7.png"), *written, "fig7.png");
  EXPECT_EQ(1, run("--png " + dir.path("scene.png") + " " + dir.path("x.png")));
  EXPECT_EQ(1, run(dir.path("FIG7.PUZ") + " " + dir.path("FIG9.PUZ")));
  EXPECT_EQ(2, run("--bogus"));
}

}  // namespace
}  // namespace talvenik::tools
