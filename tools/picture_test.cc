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
#include <tuple>

#include "platform/scratch_directory.h"

namespace talvenik::tools {
namespace {

constexpr int kRed = 4, kYellow = 14, kWhite = 15, kBlack = 0, kLightCyan = 11, kBlue = 1;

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
  for (const Dither dither : {Dither::kDiffusion, Dither::kNone}) {
    const Cells shown =
        dither == Dither::kNone ? pictureFromPixels(scene, {.dither = dither}) : cells;
    for (int r = 0; r < 25; ++r) {
      for (int c = 0; c < 80; ++c) {
        const auto [upper, lower] = cellColours(shown, r, c);
        EXPECT_TRUE(upper < 8 || lower < 8 || upper == lower) << r << "," << c;
      }
    }
    for (int i = 1; i < kCellBytes; i += 2)
      ASSERT_EQ(0, shown[i] & 0x80) << "blink in cell " << i / 2;
  }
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

// A small file that claims a huge image is refused from its header, before
// the decoder takes the memory such an image needs.
TEST(PictureTest, HugeImagesAreRefusedBeforeDecoding) {
  // A PNG header that claims 12000 x 12000 pixels.
  std::string png = encodePng(paint(4, 4, [](int, int) { return Rgb{}; }));
  png[16] = 0, png[17] = 0, png[18] = 0x2E, png[19] = static_cast<char>(0xE0);  // width
  png[20] = 0, png[21] = 0, png[22] = 0x2E, png[23] = static_cast<char>(0xE0);  // height
  // A 55-byte BMP of 1792 x 196585 pixels stored top-down: its header gives
  // the height as a negative number.
  std::string bmp = std::string("BM", 2) + std::string(8, '\0') + std::string("\x36\0\0\0", 4);
  bmp += std::string("\x28\0\0\0", 4) + std::string("\x00\x07\0\0", 4);
  bmp += std::string("\x17\x00\xFD\xFF", 4) + std::string("\x01\0\x18\0", 4);
  bmp += std::string(24, '\0') + std::string(1, '\x9d');
  ASSERT_EQ(55u, bmp.size());
  const std::pair<std::string, std::string> cases[] = {
      {png, "image too large (12000 x 12000); scale it down first"},
      {bmp, "image too large (1792 x 196585); scale it down first"},
  };
  for (const auto& [file, refusal] : cases) {
    std::string error;
    EXPECT_FALSE(decodeImage(file, &error));
    EXPECT_EQ(refusal, error);
  }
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

TEST(PictureTest, EachFitPutsTheImageOnTheScreenItsOwnWay) {
  // 200 x 50 in bands: red up to x 60, white to 140, blue beyond; its middle
  // 80 x 50 is all white.
  const Pixels wide = paint(200, 50, [](int x, int) {
    return kPcColours[x < 60 ? kRed : x < 140 ? kWhite : kBlue];
  });
  // 50 x 200, white only in rows 80 to 119, around its middle 50 x 31.
  const Pixels tall =
      paint(50, 200, [](int, int y) { return kPcColours[y >= 80 && y < 120 ? kWhite : kRed]; });
  struct Region {
    int top, left, bottom, right, upper, lower;
  };
  const std::tuple<const char*, const Pixels*, Fit, std::vector<Region>> cases[] = {
      {"wide, crop", &wide, Fit::kCrop, {{0, 0, 24, 79, kWhite, kWhite}}},
      {"tall, crop", &tall, Fit::kCrop, {{0, 0, 24, 79, kWhite, kWhite}}},
      {"wide, stretch",
       &wide,
       Fit::kStretch,
       {{0, 0, 24, 23, kRed, kRed},
        {0, 24, 24, 55, kWhite, kWhite},
        {0, 56, 24, 79, kBlue, kBlue}}},
      // 4:1, so 80 x 20 pixels: pixel rows 15 to 34, cell rows 7 (lower
      // half) to 17 (upper half).
      {"wide, pad",
       &wide,
       Fit::kPad,
       {{0, 0, 6, 79, kBlack, kBlack},
        {7, 24, 7, 55, kBlack, kWhite},
        {8, 0, 16, 23, kRed, kRed},
        {8, 24, 16, 55, kWhite, kWhite},
        {8, 56, 16, 79, kBlue, kBlue},
        {17, 24, 17, 55, kWhite, kBlack},
        {18, 0, 24, 79, kBlack, kBlack}}},
  };
  for (const auto& [what, image, fit, regions] : cases) {
    SCOPED_TRACE(what);
    const Cells cells = pictureFromPixels(*image, {.fit = fit});
    for (const Region& r : regions) {
      expectCells(cells, r.top, r.left, r.bottom, r.right, r.upper, r.lower);
    }
  }
  EXPECT_EQ(pictureFromPixels(wide, {.fit = Fit::kCrop}), pictureFromPixels(wide));
}

TEST(PictureTest, DiffusionKeepsTheMeanColourAndNoneKeepsFlatAreasFlat) {
  // A grey between two of the palette's greys comes out as a mix of them,
  // or, without dither, as the nearer of them everywhere.
  const Pixels grey = paint(80, 50, [](int, int) { return Rgb{0x80, 0x80, 0x80}; });
  auto count = [](const Cells& cells) {
    std::array<int, 16> n{};
    for (int r = 0; r < 25; ++r) {
      for (int c = 0; c < 80; ++c) {
        ++n[cellColours(cells, r, c).first];
        ++n[cellColours(cells, r, c).second];
      }
    }
    return n;
  };
  const std::array<int, 16> diffused = count(pictureFromPixels(grey));
  EXPECT_GT(diffused[7], 800);
  EXPECT_GT(diffused[8], 800);
  EXPECT_LT(4000 - diffused[7] - diffused[8], 200);
  const std::array<int, 16> flat = count(pictureFromPixels(grey, {.dither = Dither::kNone}));
  EXPECT_EQ(4000, flat[7]);  // not the PC's cyan, nearer in plain Oklab

  // A bright colour over a dark one that no bright colour comes near: each
  // cell takes the pair it can show.
  const Cells cells =
      pictureFromPixels(paint(80, 50,
                              [](int, int y) {
                                return y % 2 == 0 ? Rgb{0xFF, 0xFF, 0x60} : Rgb{0x40, 0x50, 0xF0};
                              }),
                        {.dither = Dither::kNone});
  expectCells(cells, 0, 0, 24, 79, kYellow, kBlue);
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
  EXPECT_EQ("not a screen image (no FD header)", error);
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
  // ANSI art: red letters on light blue (iCE colours), SAUCE after it.
  dir.writeFile("art.ans",
                "\x1b[0;5;44;31mART\r\n\x1a" + std::string("SAUCE00") + std::string(121, ' '));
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
  EXPECT_EQ("", dir.readFile("err.txt"));
  EXPECT_EQ(0,
            run("--dither none --fit pad " + dir.path("scene.png") + " " + dir.path("FIG6.PUZ")));
  EXPECT_EQ(screenImageFile(pictureFromPixels(paint(160, 100, testScene),
                                              {.fit = Fit::kPad, .dither = Dither::kNone})),
            dir.readFile("FIG6.PUZ"));

  // Alike tiles: one line, the pairs only with --verbose.
  const std::string summary =
      "780 pairs of tiles look nearly alike (tiles 1-40): a caller could not tell where they go; "
      "choose an image with detail all over it";
  EXPECT_EQ(1, run("--strict " + dir.path("flat.png") + " " + dir.path("FIG8.PUZ")));
  EXPECT_EQ("", dir.readFile("FIG8.PUZ"));
  EXPECT_EQ("talvenik-picture: " + summary + " (--verbose names the pairs)\n" +
                "talvenik-picture: refused (--strict): " + dir.path("FIG8.PUZ") + " not written\n",
            dir.readFile("err.txt"));
  EXPECT_EQ(0, run(dir.path("flat.png") + " " + dir.path("FIG8.PUZ") + " --verbose"));
  EXPECT_EQ(4007u, dir.readFile("FIG8.PUZ").size());
  const std::string verbose = dir.readFile("err.txt");
  EXPECT_TRUE(verbose.starts_with("talvenik-picture: tiles 1 and 2 look nearly alike\n"))
      << verbose;
  EXPECT_TRUE(verbose.ends_with("talvenik-picture: warning: " + summary + "\n")) << verbose;
  EXPECT_EQ(781, std::count(verbose.begin(), verbose.end(), '\n'));

  // ANSI art as a picture, and every kind of input as a PNG.
  EXPECT_EQ(0, run(dir.path("art.ans") + " " + dir.path("FIG5.PUZ")));
  const std::optional<Cells> art = cellsOfScreenImage(dir.readFile("FIG5.PUZ"), &error);
  ASSERT_TRUE(art) << error;
  EXPECT_EQ("A\x14R\x14T\x14 \x07", dir.readFile("FIG5.PUZ").substr(7, 8));
  const std::pair<std::string, Cells> pngs[] = {
      {"FIG7.PUZ", *written},
      {"scene.png", pictureFromPixels(paint(160, 100, testScene))},
      {"art.ans", *art},
  };
  for (const auto& [input, cells] : pngs) {
    EXPECT_EQ(0, run("--png " + dir.path(input) + " " + dir.path("out.png"))) << input;
    expectPngShows(dir.readFile("out.png"), cells, input);
  }

  // Any of them as ANSI art, which makes the same cells again, here as one
  // of the door's screens: no tiles to tell apart there.
  EXPECT_EQ(0, run("--ans " + dir.path("FIG8.PUZ") + " " + dir.path("FLAT.ANS") +
                   " --group 'Talvenik Box'"));
  const std::string flat = dir.readFile("FLAT.ANS");
  EXPECT_EQ("SAUCE00FIG8.PUZ ", flat.substr(flat.size() - 128, 16));
  EXPECT_EQ(0, run(dir.path("FLAT.ANS") + " " + dir.path("util2.tb")));
  EXPECT_EQ(dir.readFile("FIG8.PUZ"), dir.readFile("util2.tb"));
  EXPECT_EQ("", dir.readFile("err.txt"));

  EXPECT_EQ(1, run(dir.path("FIG7.PUZ") + " " + dir.path("FIG9.PUZ")));
  dir.writeFile("UTIL1.TB", "not a screen");
  EXPECT_EQ(1, run("--png " + dir.path("UTIL1.TB") + " " + dir.path("out.png")));
  EXPECT_EQ("talvenik-picture: " + dir.path("UTIL1.TB") + ": not a screen image (no FD header)\n",
            dir.readFile("err.txt"));
  EXPECT_EQ(1, run(dir.path("scene.png") + " " + dir.path("no-such-dir/FIG9.PUZ")));
  EXPECT_EQ("talvenik-picture: cannot write " + dir.path("no-such-dir/FIG9.PUZ") +
                ": No such file or directory\n",
            dir.readFile("err.txt"));
  EXPECT_EQ(2, run("--bogus"));

  // Only a name the door offers; the reason is said and nothing is written.
  EXPECT_EQ(1, run(dir.path("scene.png") + " " + dir.path("FIGPHOTO1.PUZ")));
  EXPECT_FALSE(std::filesystem::exists(dir.path("FIGPHOTO1.PUZ")));
  EXPECT_NE(std::string::npos, dir.readFile("err.txt").find("FIGPHOTO1.PUZ: the door never offers "
                                                            "a picture of this name: the name is "
                                                            "longer than 8.3"))
      << dir.readFile("err.txt");
  for (const char* name : {"photo.puz", "UTIL5.TB"}) {
    EXPECT_EQ(1, run(dir.path("scene.png") + " " + dir.path(name)));
    EXPECT_NE(std::string::npos, dir.readFile("err.txt").find("does not match FIG*.PUZ")) << name;
  }
  EXPECT_EQ(2, run("--fit wide " + dir.path("scene.png") + " " + dir.path("FIG9.PUZ")));
  EXPECT_EQ(
      "talvenik-picture: --fit must be followed by crop, pad or stretch\n"
      "Try 'talvenik-picture --help' for how to use it.\n",
      dir.readFile("err.txt"));
  EXPECT_EQ(2, run(dir.path("scene.png") + " " + dir.path("FIG9.PUZ") + " --dither"));
}

// Each input or output the program cannot take gets one line that says why
// in plain words, never an abort or a decoder's own code; nothing is written.
TEST(PictureTest, ProgramSaysWhatIsWrongWithItsFilesInPlainWords) {
  platform::ScratchDirectory dir;
  const std::string png = encodePng(paint(160, 100, testScene));
  dir.writeFile("scene.png", png);
  dir.writeFile("cut.png", png.substr(0, png.size() / 2));
  std::string jpeg;
  const Pixels scene = paint(160, 100, testScene);
  stbi_write_jpg_to_func(
      [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), size);
      },
      &jpeg, scene.width, scene.height, 3, scene.rgb.data(), 95);
  dir.writeFile("cut.jpg", jpeg.substr(0, jpeg.size() / 2));
  dir.writeFile("notes.txt", "not a picture at all");
  dir.writeFile("art.ans", "\x1b[0;31mART\r\n");
  std::filesystem::create_directory(dir.path("photos"));
  std::filesystem::create_directory(dir.path("x.ANS"));
  ASSERT_EQ(0, std::system((std::string(TALVENIK_PICTURE) + " " + dir.path("scene.png") + " " +
                            dir.path("FIG1.PUZ"))
                               .c_str()));
  struct Case {
    std::string args;
    int status;
    std::string err;  // after "talvenik-picture: "
  };
  const std::string d = dir.path("");
  const Case cases[] = {
      {"photos FIG2.PUZ", 1, d + "photos is a directory, not an image file"},
      {"--png photos out.png", 1, d + "photos is a directory, not an image file"},
      {"--ans photos out.ANS", 1, d + "photos is a directory, not an image file"},
      {"--png x.ANS out.png", 1, d + "x.ANS is a directory, not an image file"},
      {"none.png FIG2.PUZ", 1, "cannot read " + d + "none.png: No such file or directory"},
      {"cut.png FIG2.PUZ", 1, d + "cut.png: the PNG file is cut short or damaged"},
      {"cut.jpg FIG2.PUZ", 1, d + "cut.jpg: the JPEG file is cut short or damaged"},
      {"notes.txt FIG2.PUZ", 1,
       d + "notes.txt: not a PNG or JPEG image (nor ANSI art or a screen image)"},
      {"--png scene.png out.jpg", 1,
       d + "out.jpg: --png writes a PNG image; give it a name that ends in .png (" + d +
           "out.jpg not written)"},
      {"--fit pad art.ans UTIL2.TB", 0,
       "note: --fit does not apply to ANSI art, which is made of cells already; ignored"},
      {"--png --dither none FIG1.PUZ out.png", 0,
       "note: --dither does not apply to a screen image, which is made of cells already; "
       "ignored"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string args;
    for (size_t at = 0; at < c.args.size();) {  // file names into the scratch directory
      const size_t end = std::min(c.args.find(' ', at), c.args.size());
      const std::string word = c.args.substr(at, end - at);
      args += " " + (word.starts_with("-") || word == "none" || word == "pad" ? word : d + word);
      at = end + 1;
    }
    const std::string command = std::string(TALVENIK_PICTURE) + args + " 2>" + dir.path("err.txt");
    const int status = std::system(command.c_str());
    EXPECT_EQ(c.status, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    EXPECT_EQ("talvenik-picture: " + c.err + "\n", dir.readFile("err.txt"));
    if (c.status != 0) {
      for (const char* out : {"FIG2.PUZ", "out.png", "out.ANS", "out.jpg"}) {
        EXPECT_FALSE(std::filesystem::exists(dir.path(out))) << out;
      }
    }
  }
}

}  // namespace
}  // namespace talvenik::tools
