// ANSI art read as a picture: small files as ANSI editors save them.
#include "tools/ansi_art.h"

#include <gtest/gtest.h>

#include <tuple>

namespace talvenik::tools {
namespace {

std::string textAt(const Cells& cells, int row, int column, int length) {
  std::string t;
  for (int i = 0; i < length; ++i)
    t += static_cast<char>(cells[((row - 1) * 80 + column - 1 + i) * 2]);
  return t;
}

Cells read(const std::string& art, AnsiArtNotes* notes = nullptr) {
  AnsiArtNotes ignored;
  return cellsOfAnsiArt(art, notes ? notes : &ignored);
}

std::string sauce(int commentLines) {
  std::string record = "SAUCE00" + std::string("A title") + std::string(28, ' ');
  record.resize(128, '\0');
  record[104] = static_cast<char>(commentLines);
  return record;
}

TEST(AnsiArtTest, SauceRecordAndCommentsAreNotDrawn) {
  const std::string comment = "COMNT" + std::string(64, 'c');
  const std::pair<const char*, std::string> cases[] = {
      {"after Ctrl-Z", "Hi\r\n\x1a" + sauce(0)},
      {"comments after Ctrl-Z", "Hi\r\n\x1a" + comment + sauce(1)},
      {"no Ctrl-Z", "Hi\r\n" + sauce(0)},
      {"comments, no Ctrl-Z", "Hi\r\n" + comment + sauce(1)},
  };
  for (const auto& [what, art] : cases) {
    const Cells cells = read(art);
    EXPECT_EQ("Hi  ", textAt(cells, 1, 1, 4)) << what;
    EXPECT_EQ(std::string(80, ' '), textAt(cells, 2, 1, 80)) << what;
    EXPECT_EQ(std::string(80, ' '), textAt(cells, 3, 1, 80)) << what;
  }
  EXPECT_TRUE(hasSauceRecord("x" + sauce(0)));
  EXPECT_FALSE(hasSauceRecord(std::string(200, 'x')));
}

TEST(AnsiArtTest, IceColoursBecomeCellsTheDoorShowsWithoutBlink) {
  // ESC [5m is a bright background. The door's screen shows that bit as
  // blink, so the glyph with swapped colours takes the bright one.
  const std::tuple<const char*, const char*, uint8_t, uint8_t, int> cases[] = {
      // what, art, character, attribute, darkened
      {"blank on light red", "\x1b[5;41m ", 0xDB, 0x4C, 0},
      {"red upper half on light blue", "\x1b[5;44;31m\xDF", 0xDC, 0x49, 0},
      {"blue light shade on white", "\x1b[5;47;34m\xB0", 0xB2, 0x1F, 0},
      {"right half, both light cyan", "\x1b[1;5;46;36m\xDE", 0xDB, 0x3B, 0},
      {"yellow upper half on light blue", "\x1b[1;5;33;44m\xDF", 0xDF, 0x1E, 1},
      {"letter on dark grey", "\x1b[5;40;37mA", 'A', 0x07, 1},
      {"blue letter on light blue", "\x1b[5;44;34mA", 'A', 0x19, 1},
      {"no bright background", "\x1b[0;31;42m\xDF", 0xDF, 0x24, 0},
  };
  for (const auto& [what, art, character, attribute, darkened] : cases) {
    AnsiArtNotes notes;
    const Cells cells = read(art, &notes);
    EXPECT_EQ(character, cells[0]) << what;
    EXPECT_EQ(attribute, cells[1]) << what;
    EXPECT_EQ(darkened, notes.darkenedCells) << what;
  }
}

TEST(AnsiArtTest, LinesWrapAtEightyAndEndWithCrLfOrLf) {
  const Cells cells = read(std::string(81, 'a') + "\r\n" + std::string(80, 'b') + "\r\nc\nd\re");
  EXPECT_EQ(std::string(80, 'a'), textAt(cells, 1, 1, 80));
  EXPECT_EQ("a ", textAt(cells, 2, 1, 2));
  EXPECT_EQ(std::string(80, 'b'), textAt(cells, 3, 1, 80));  // no blank row after a full one
  EXPECT_EQ("c ", textAt(cells, 4, 1, 2));
  EXPECT_EQ("e ", textAt(cells, 5, 1, 2));  // a bare LF went back to column 1 too
}

TEST(AnsiArtTest, TheFirstTwentyFiveRowsAreTheScreen) {
  std::string art;
  for (char row = 'A'; row < 'A' + 25; ++row) art += std::string(80, row) + "\r\n";
  AnsiArtNotes notes;
  Cells cells = read(art + "\x1b[0m\r\n", &notes);
  // The line ends after the last row scroll nothing away.
  EXPECT_EQ(std::string(80, 'A'), textAt(cells, 1, 1, 80));
  EXPECT_EQ(std::string(80, 'Y'), textAt(cells, 25, 1, 80));
  EXPECT_FALSE(notes.tallerThanScreen);

  cells = read(art + "more\r\n", &notes);
  EXPECT_EQ(std::string(80, 'A'), textAt(cells, 1, 1, 80));
  EXPECT_EQ(std::string(80, 'Y'), textAt(cells, 25, 1, 80));
  EXPECT_TRUE(notes.tallerThanScreen);
}

// A SAUCE record of character art, ANSI, 80 x 25, with the iCE flag or not.
std::string characterArtSauce(bool ice) {
  std::string record = "SAUCE00" + std::string(121, ' ');
  record[94] = 1;  // character art
  record[95] = 1;  // ANSI
  record[96] = 80;
  record[97] = 0;
  record[98] = 25;
  record[99] = 0;
  record[104] = 0;
  record[105] = ice ? 1 : 0;
  return record;
}

TEST(AnsiArtTest, TheSauceIceFlagSaysWhetherBlinkIsABrightBackground) {
  const std::string art = "\x1b[5;44;31mA\x1b[0m\x1a";
  const std::tuple<const char*, std::string, uint8_t> cases[] = {
      {"no record: iCE colours", art, 0x14},
      {"iCE flag", art + characterArtSauce(true), 0x14},
      {"no iCE flag: blink", art + characterArtSauce(false), 0x94},
  };
  for (const auto& [what, bytes, attribute] : cases) {
    const Cells cells = read(bytes);
    EXPECT_EQ('A', cells[0]) << what;
    EXPECT_EQ(attribute, cells[1]) << what;
  }
}

// Every glyph and attribute, blinking cells and coloured blanks among them;
// rows that end in blanks grey on black, an empty row, full rows wrapping
// into the next one, and the glyphs that only a sequence can say where a
// row wraps and in the very last cell.
Cells everyKindOfCell() {
  Cells cells;
  auto set = [&](int row, int column, uint8_t glyph, uint8_t attribute) {
    cells[((row - 1) * 80 + column - 1) * 2] = glyph;
    cells[((row - 1) * 80 + column - 1) * 2 + 1] = attribute;
  };
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const int i = (row - 1) * 80 + column - 1;
      set(row, column, static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i * 37 + row * 11));
    }
  }
  for (int column = 61; column <= 80; ++column) set(4, column, ' ', 0x07);
  for (int column = 1; column <= 80; ++column) set(6, column, ' ', 0x07);
  for (int column = 1; column <= 80; ++column) set(9, column, ' ', 0x1F);
  set(2, 80, 0x1A, 0x4E);
  set(3, 1, 0x1B, 0x1F);
  set(25, 80, 0x0D, 0x8F);
  return cells;
}

TEST(AnsiArtTest, ScreensWrittenAsAnsiArtReadBackCellForCell) {
  const Cells cells = everyKindOfCell();
  const SauceRecord given{.title = "UTIL4.TB: title screen",
                          .author = "sysop",
                          .group = "Talvenik Box",
                          .date = "20261225"};
  const std::string art = ansiArtOfCells(cells, given);
  AnsiArtNotes notes;
  const Cells back = cellsOfAnsiArt(art, &notes);
  for (int i = 0; i < kCellBytes; i += 2) {
    EXPECT_EQ(cells[i], back[i]) << "glyph at " << i / 160 + 1 << "," << i / 2 % 80 + 1;
    EXPECT_EQ(cells[i + 1], back[i + 1]) << "attribute at " << i / 160 + 1 << "," << i / 2 % 80 + 1;
  }
  EXPECT_FALSE(notes.tallerThanScreen);

  const std::optional<SauceRecord> sauce = sauceRecordOf(art);
  ASSERT_TRUE(sauce);
  EXPECT_EQ(given.title, sauce->title);
  EXPECT_EQ(given.author, sauce->author);
  EXPECT_EQ(given.group, sauce->group);
  EXPECT_EQ(given.date, sauce->date);
  EXPECT_EQ("IBM VGA", sauce->font);
  EXPECT_EQ(art.find('\x1a'), sauce->fileSize);
  EXPECT_EQ(art.size() - 129, sauce->fileSize);  // Ctrl-Z and the record, no comments
  EXPECT_EQ(std::make_tuple(1, 1, 80, 25, 0, false),
            std::make_tuple(sauce->dataType, sauce->fileType, sauce->width, sauce->lines,
                            sauce->comments, sauce->iceColours));
}

}  // namespace
}  // namespace talvenik::tools
