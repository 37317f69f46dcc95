#include "platform/console_render.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

namespace talvenik::platform {
namespace {

TEST(ConsoleRender, GlyphsOfTheCodePage) {
  const struct {
    uint8_t byte;
    char32_t glyph;
    char ascii;
  } cases[] = {
      {0x00, U' ', ' '}, {0x01, U'☺', '?'}, {0x07, U'•', '?'},      {0x18, U'↑', '?'},
      {0x1B, U'←', '?'}, {'A', U'A', 'A'},  {0x7F, U'⌂', '?'},      {0x80, U'Ç', '?'},
      {0x9E, U'₧', '?'}, {0xB0, U'░', '#'}, {0xB3, U'│', '|'},      {0xBA, U'║', '|'},
      {0xC4, U'─', '-'}, {0xCD, U'═', '-'}, {0xC9, U'╔', '+'},      {0xDB, U'█', '#'},
      {0xDC, U'▄', '#'}, {0xDF, U'▀', '#'}, {0xE1, U'ß', '?'},      {0xE6, U'µ', '?'},
      {0xFB, U'√', '?'}, {0xFE, U'■', '#'}, {0xFF, U'\u00A0', ' '},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.glyph, cp437Glyph(c.byte)) << int{c.byte};
    EXPECT_EQ(c.ascii, asciiGlyph(c.byte)) << int{c.byte};
  }
  // Every byte has a glyph of its own, and typed glyphs map back.
  std::set<char32_t> glyphs;
  // Starts at 1 because byte 0 shows as the same blank as 0x20, which would leave the set one
  // short of its count. The way back is checked from 0x20 up without 0x7F, so control codes are
  // tested for distinct glyphs only.
  for (int b = 1; b < 256; ++b) {
    glyphs.insert(cp437Glyph(static_cast<uint8_t>(b)));
    if (b >= 0x20 && b != 0x7F) {
      EXPECT_EQ(b, cp437Of(cp437Glyph(static_cast<uint8_t>(b))));
    }
  }
  EXPECT_EQ(255u, glyphs.size());
  EXPECT_FALSE(cp437Of(U'€'));
}

TEST(ConsoleRender, AttributesInTerminalColours) {
  EXPECT_EQ((CellStyle{7, 0, false, false}), styleOf(0x07));
  // PC colours have blue in bit 0 and red in bit 2, terminal colours the reverse. So 0x1E splits
  // into background 1, which becomes 4, and foreground 6, which becomes 3, with bit 3 making it
  // bright.
  EXPECT_EQ((CellStyle{3, 4, true, false}), styleOf(0x1E));   // yellow on blue
  EXPECT_EQ((CellStyle{2, 0, true, true}), styleOf(0x8A));    // blinking light green
  EXPECT_EQ((CellStyle{0, 3, false, false}), styleOf(0x60));  // black on brown
  EXPECT_EQ((CellStyle{6, 1, false, false}), styleOf(0x43));  // cyan on red
  EXPECT_EQ((CellStyle{5, 7, true, true}), styleOf(0xFD));
}

TEST(ConsoleRender, AnsiScreenWritesColoursAndUtf8) {
  std::array<uint8_t, 4000> cells{};
  for (int i = 0; i < 2000; ++i) {
    cells[i * 2] = ' ';
    cells[i * 2 + 1] = 0x07;
  }
  cells[0] = 0xDB;
  cells[1] = 0x9E;  // blinking bright yellow on blue
  const std::string out = ansiScreen(cells.data());
  // Bit 7 of 0x9E gives the 5, its bright foreground 6 the 93 and its background 1 the 44. The
  // second cell must reset first, or the blink would carry over.
  EXPECT_EQ(0u, out.find("\x1b[0;5;93;44m\xe2\x96\x88\x1b[0;37;40m "));
  size_t lines = 0;
  for (char c : out) lines += c == '\n';
  EXPECT_EQ(25u, lines);
}

TEST(ConsoleRender, AnsiUpdateSendsOnlyTheChangedCells) {
  std::array<uint8_t, 4000> last{}, next{};
  for (int i = 0; i < 2000; ++i) {
    last[i * 2] = ' ';
    last[i * 2 + 1] = 0x07;
  }
  next = last;
  EXPECT_EQ("", ansiUpdate(last.data(), next.data()));

  next[(4 * 80 + 10) * 2] = 'A';
  next[(4 * 80 + 10) * 2 + 1] = 0x1F;  // bright white on blue
  next[(4 * 80 + 11) * 2] = 'B';
  next[(4 * 80 + 11) * 2 + 1] = 0x1F;
  next[(24 * 80 + 79) * 2] = 0xDB;
  // Colours as a delta from a reset, bright as 97, the corner written as
  // any cell (a pending wrap does not scroll), a reset at the end.
  EXPECT_EQ("\x1b[5;11H\x1b[0;97;44mAB\x1b[25;80H\x1b[0m\xe2\x96\x88\x1b[0m",
            ansiUpdate(last.data(), next.data()));

  // From nothing known: a clear, then only what is not blank.
  EXPECT_EQ("\x1b[0m\x1b[2J\x1b[5;11H\x1b[97;44mAB\x1b[25;80H\x1b[0m\xe2\x96\x88\x1b[0m",
            ansiUpdate(nullptr, next.data()));
}

}  // namespace
}  // namespace talvenik::platform
