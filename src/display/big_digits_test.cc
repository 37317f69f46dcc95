/*
 * Draws glyphs on a simulated console and reads the characters and attributes back from its video
 * memory. The screen is first filled with x, so a write outside the glyph shows.
 */
#include "display/big_digits.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/simulated_platform.h"

namespace talvenik::display {
namespace {

class BigDigitsTest : public ::testing::Test {
 protected:
  // The characters of three cells of a row, from (row, column).
  std::string cells(int row, int column, int count = 3) {
    const uint8_t* bytes = host_.simulatedConsole().video().bytes();
    std::string text;
    for (int i = 0; i < count; ++i) {
      // A cell is two bytes, character first: (13, 51) begins at byte (12 * 80 + 50) * 2 = 2020.
      text += static_cast<char>(bytes[((row - 1) * 80 + column - 1 + i) * 2]);
    }
    return text;
  }

  // Must be declared before video_, which is constructed from it and keeps a reference to it.
  platform::SimulatedPlatform host_;
  DirectVideo video_{host_};
};

TEST_F(BigDigitsTest, EveryDigitDrawsItsThreeRows) {
  struct Case {
    char digit;
    const char* rows[3];
  };
  const Case cases[] = {
      {'0', {"\xDB\xDF\xDB", "\xDB \xDB", "\xDF\xDF\xDF"}},
      {'1', {" \xDB ", " \xDB ", " \xDF "}},
      {'2', {"\xDF\xDF\xDB", "\xDB\xDF\xDF", "\xDF\xDF\xDF"}},
      {'3', {"\xDF\xDF\xDB", "\xDF\xDF\xDB", "\xDF\xDF\xDF"}},
      {'4', {"\xDB \xDB", "\xDF\xDF\xDB", "  \xDF"}},
      {'5', {"\xDB\xDF\xDF", "\xDF\xDF\xDB", "\xDF\xDF\xDF"}},
      {'6', {"\xDB\xDF\xDF", "\xDB\xDF\xDB", "\xDF\xDF\xDF"}},
      // A stem on the right, not a second 2.
      {'7', {"\xDF\xDF\xDB", "  \xDB", "  \xDF"}},
      {'8', {"\xDB\xDF\xDB", "\xDB\xDF\xDB", "\xDF\xDF\xDF"}},
      {'9', {"\xDB\xDF\xDB", "\xDF\xDF\xDB", "\xDF\xDF\xDF"}},
  };
  for (const Case& c : cases) {
    // Filled again for each digit, so cells left by the one before cannot make a check pass.
    video_.fillBlock(1, 1, 25, 80, 7, 'x');
    drawBigChar(video_, c.digit, 13, 51, 0x1D);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c.rows[i], cells(13 + i, 51)) << c.digit << " row " << i;
    EXPECT_EQ("x", cells(16, 51, 1)) << c.digit;
    EXPECT_EQ("x", cells(13, 54, 1)) << c.digit;
    // The third cell of the middle row, column 53; + 1 picks the attribute byte.
    EXPECT_EQ(0x1D, host_.simulatedConsole().video().bytes()[((14 - 1) * 80 + 52) * 2 + 1]);
  }
}

TEST_F(BigDigitsTest, ColonIsTwoSquaresAndOtherCharactersDrawNothing) {
  video_.fillBlock(1, 1, 25, 80, 7, 'x');
  drawBigChar(video_, ':', 13, 59, 0x1D);
  // The hex escape ends at x, so this is two characters: the square and an untouched cell.
  EXPECT_EQ("\xFEx", cells(13, 59, 2));
  EXPECT_EQ("\xFEx", cells(14, 59, 2));
  EXPECT_EQ("x", cells(15, 59, 1));

  video_.fillBlock(1, 1, 25, 80, 7, 'x');
  // Taken after the fill, which presents too; from here the count must stand still.
  const int before = host_.simulatedConsole().presentCount();
  for (char c : std::string("A -/;")) drawBigChar(video_, c, 13, 1, 0x1D);
  EXPECT_EQ(before, host_.simulatedConsole().presentCount());
  for (int row = 13; row <= 15; ++row) EXPECT_EQ("xxx", cells(row, 1));
}

}  // namespace
}  // namespace talvenik::display
