// The default installation as the door will read it: every image loads, and
// the places the door writes into are left free in the drawings; and the
// ANSI art it is made of as a sysop's ANSI editor opens it.
#include <ansilove.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "display/direct_video.h"
#include "display/screen_image.h"
#include "installation/installation_files.h"
#include "platform/simulated_platform.h"
#include "toolbox/file_layer.h"
#include "tools/ansi_art.h"
#include "tools/picture.h"
#include "tools/screen_layout.h"

namespace talvenik {
namespace {

class ArtTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) {
    const char* dir = std::getenv("TALVENIK_BUILD_DIR");
    return std::string(dir ? dir : ".") + "/" + name;
  }
  display::ScreenImage load(const std::string& name) {
    display::ScreenImage image;
    EXPECT_EQ(0, display::loadScreenImage(video_, files_, path(name), image)) << name;
    return image;
  }
  platform::SimulatedPlatform host_;
  display::DirectVideo video_{host_};
  toolbox::FileLayer files_{host_.files()};
};

// The title's version, year and board name, the win screen's big digits,
// the closing screen's tables, and the play graphics' arrows and help box,
// by the rule talvenik-check holds a sysop's screens to.
TEST_F(ArtTest, ScreensLeaveTheDoorsPlacesFreeAndHoldWhatItCopies) {
  for (const installation::ScreenFile& screen : installation::kScreenFiles) {
    const char* name = screen.name;
    EXPECT_THAT(tools::screenLayoutProblems(name, load(name)), testing::IsEmpty()) << name;
  }
}

TEST_F(ArtTest, PicturesHaveFortyDifferentColourfulTiles) {
  for (const char* name : {"FIG1.PUZ", "FIG2.PUZ", "FIG3.PUZ"}) {
    const display::ScreenImage picture = load(name);
    std::set<std::string> tiles;
    std::vector<std::string> inOrder;
    std::set<uint8_t> attributes;
    for (int t = 0; t < 40; ++t) {
      std::string cells;
      for (int r = 0; r < 5; ++r) {
        cells.append(reinterpret_cast<const char*>(picture.cell(t / 8 * 5 + r + 1, t % 8 * 10 + 1)),
                     20);
      }
      tiles.insert(cells);
      inOrder.push_back(cells);
    }
    for (int i = 0; i < 2000; ++i) attributes.insert(picture.bytes[i * 2 + 1]);
    EXPECT_EQ(40u, tiles.size()) << name;
    EXPECT_GE(attributes.size(), 12u) << name;
    // Two tiles of empty sky that differ in a star or two cannot be told
    // apart: every pair differs in at least a fifth of its 50 cells.
    for (int a = 0; a < 40; ++a) {
      for (int b = a + 1; b < 40; ++b) {
        int differing = 0;
        for (int cell = 0; cell < 50; ++cell) {
          differing += inOrder[a].compare(cell * 2, 2, inOrder[b], cell * 2, 2) != 0;
        }
        EXPECT_GE(differing, 10) << name << ": tiles " << a + 1 << " and " << b + 1;
      }
    }
  }
}

TEST_F(ArtTest, BulletinTemplatesReadAsTheDoorReadsThem) {
  for (const char* name : installation::kBulletinTemplates) {
    const int handle = files_.openFile(path(name), toolbox::kReadAccess, toolbox::kDenyNone);
    ASSERT_EQ(0, files_.lastFileError()) << name;
    for (int line = 1; line <= 23; ++line) {
      std::string text = files_.readLine(handle, 110);
      ASSERT_EQ(0, files_.lastFileError()) << name << " line " << line;
      while (!text.empty() && text.back() == ' ') text.pop_back();
      if (name == installation::kBulletinTemplates[0]) continue;  // the ANSI one
      // The plain ones are filled in place up to these columns.
      const size_t reach = line >= 5 && line <= 14    ? 74
                           : line == 16               ? 77
                           : line >= 18 && line <= 22 ? 75
                                                      : 0;
      EXPECT_GT(text.size(), reach) << name << " line " << line;
    }
    files_.closeFile(handle);
  }
}

TEST_F(ArtTest, ConfigurationHasEightLines) {
  const int handle = files_.openFile(path("TALVENIK.CFG"), 0, 4);
  ASSERT_EQ(0, files_.lastFileError());
  std::string lines[8];
  for (std::string& line : lines) {
    line = files_.readLine(handle, 80);
    EXPECT_EQ(0, files_.lastFileError());
  }
  files_.closeFile(handle);
  EXPECT_EQ("30", lines[3]);
  EXPECT_EQ("TALVENIK.ANS", lines[4]);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ANSI art drawn by libansilove's ANSI reader, as art sites and viewers draw
// it: 8 pixels wide, 16 high a cell, as many rows as the art reaches.
std::optional<tools::Pixels> drawnByAnsiArtReader(std::string bytes) {
  ansilove_ctx ctx;
  ansilove_options options;
  if (ansilove_init(&ctx, &options) != 0) return std::nullopt;
  uint8_t* const notMapped = ctx.buffer;  // for ansilove_clean, which unmaps any other
  options.font = ANSILOVE_FONT_CP437;
  options.columns = 80;
  options.bits = 8;
  ctx.buffer = reinterpret_cast<uint8_t*>(bytes.data());
  ctx.length = bytes.size();
  std::optional<tools::Pixels> pixels;
  if (ansilove_ansi(&ctx, &options) == 0 && ctx.png.buffer != nullptr) {
    std::string error;
    pixels = tools::decodeImage(
        std::string(reinterpret_cast<const char*>(ctx.png.buffer), ctx.png.length), &error);
  }
  ctx.buffer = notMapped;
  ansilove_clean(&ctx);
  return pixels;
}

bool sameCell(const tools::Pixels& a, const tools::Pixels& b, int row, int column) {
  for (int y = row * 16; y < row * 16 + 16; ++y) {
    for (int x = column * 8; x < column * 8 + 8; ++x) {
      if (a.at(x, y) != b.at(x, y)) return false;
    }
  }
  return true;
}

// Each screen's ANSI art as an ANSI editor opens it: a SAUCE record that
// names the file and says 80 x 25 character art, and the very screen the
// build made of it when another ANSI art reader draws it (but for the
// stand-ins of glyphs that ANSI text cannot hold).
TEST_F(ArtTest, AnsiArtOpensInOtherArtToolsAsTheScreenItMakes) {
  std::vector<std::string> names = {"FIG1.PUZ", "FIG2.PUZ", "FIG3.PUZ"};
  for (const installation::ScreenFile& screen : installation::kScreenFiles) {
    names.push_back(screen.name);
  }
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string art =
        readFile(std::string(TALVENIK_ART_SOURCE) + "/" + name.substr(0, name.find('.')) + ".ANS");
    const std::optional<tools::SauceRecord> sauce = tools::sauceRecordOf(art);
    ASSERT_TRUE(sauce);
    EXPECT_THAT(sauce->title, testing::StartsWith(name + ": "));
    EXPECT_EQ("Talvenik Box", sauce->group);
    EXPECT_THAT(sauce->date, testing::MatchesRegex("20[0-9]{6}"));
    EXPECT_EQ(std::make_tuple(1, 1, 80, 25, 0),
              std::make_tuple(sauce->dataType, sauce->fileType, sauce->width, sauce->lines,
                              sauce->comments));
    EXPECT_EQ(art.size() - 129, sauce->fileSize);  // Ctrl-Z, then the record
    EXPECT_EQ(art.size() - 129, art.find('\x1a'));
    // The screens say blink as blink: with the flag, it would be a bright
    // background.
    EXPECT_FALSE(sauce->iceColours);

    std::string error;
    const std::optional<tools::Cells> built =
        tools::cellsOfScreenImage(readFile(path(name)), &error);
    ASSERT_TRUE(built) << error;
    const std::optional<std::string> png = tools::screenToPng(*built, &error);
    ASSERT_TRUE(png) << error;
    const std::optional<tools::Pixels> shown = tools::decodeImage(*png, &error);
    const std::optional<tools::Pixels> drawn = drawnByAnsiArtReader(art);
    ASSERT_TRUE(shown && drawn);
    ASSERT_EQ(640, drawn->width);
    ASSERT_LE(drawn->height, 400);
    ASSERT_EQ(0, drawn->height % 16);
    // Rows below the last one drawn are blank on black.
    tools::Pixels blank = *shown;
    for (uint8_t& value : blank.rgb) value = 0;
    int differing = 0;
    for (int row = 0; row < 25; ++row) {
      for (int column = 0; column < 80; ++column) {
        if (!tools::isGlyphInText((*built)[(row * 80 + column) * 2])) continue;
        const bool same = row * 16 < drawn->height ? sameCell(*shown, *drawn, row, column)
                                                   : sameCell(*shown, blank, row, column);
        if (!same && ++differing <= 5) ADD_FAILURE() << "cell " << row + 1 << "," << column + 1;
      }
    }
    EXPECT_EQ(0, differing);
  }
}

}  // namespace
}  // namespace talvenik
