#include "display/ansi_terminal.h"

#include <gtest/gtest.h>

#include <array>

namespace talvenik::display {
namespace {

class AnsiTerminalTest : public testing::Test {
 protected:
  // The text of row (1..25) from column (1..80), length cells long.
  std::string text(int row, int column, int length) const {
    std::string t;
    for (int i = 0; i < length; ++i)
      t += static_cast<char>(video_.character(cell(row, column + i)));
    return t;
  }
  uint8_t attributeAt(int row, int column) const { return video_.attribute(cell(row, column)); }
  static int cell(int row, int column) { return (row - 1) * 80 + column - 1; }

  std::array<uint8_t, platform::kVideoBytes> bytes_{};
  platform::VideoMemory video_{bytes_.data()};
  AnsiTerminal terminal_{video_};
};

TEST_F(AnsiTerminalTest, CursorMovesAsBoardsSendThem) {
  // The door's countdown: line 11, then 17 columns right.
  terminal_.feed("\x0c\x1b[11H\x1b[17C60");
  EXPECT_EQ("60", text(11, 18, 2));
  terminal_.feed("\x1b[5;70Hab\x1b[2Dx\x1b[3Ay\x1b[Bz\x1b[99;99Hq");
  EXPECT_EQ("xb", text(5, 70, 2));
  EXPECT_EQ("y", text(2, 71, 1));
  EXPECT_EQ("z", text(3, 72, 1));
  EXPECT_EQ("q", text(25, 80, 1));
  terminal_.feed("\x1b[s\x1b[Hw\x1b[u!");
  EXPECT_EQ("w", text(1, 1, 1));
  EXPECT_EQ(25, terminal_.cursorRow());
}

TEST_F(AnsiTerminalTest, ColoursBecomePcAttributes) {
  const std::pair<std::string, uint8_t> cases[] = {
      {"", 0x07},
      {"\x1b[1;33;44m", 0x1E},    // yellow on blue
      {"\x1b[0;31m", 0x04},       // red is the PC's 4
      {"\x1b[5;36;41m", 0xC3},    // blinking cyan on red
      {"\x1b[1;37;40;7m", 0x78},  // reversed, still bright
      {"\x1b[92m", 0x0A},
      {"\x1b[1;32m\x1b[22m", 0x02},
      {"\x1b[33;44m\x1b[m", 0x07},
  };
  for (const auto& [sequence, attribute] : cases) {
    terminal_.reset();
    terminal_.feed(sequence + "#");
    EXPECT_EQ(attribute, attributeAt(1, 1)) << sequence.substr(1);
  }
}

TEST_F(AnsiTerminalTest, Cp437BytesAreKeptAsTheyCome) {
  terminal_.feed("\xD6\xC4\xB7\x01\xFB");
  EXPECT_EQ("\xD6\xC4\xB7\x01\xFB", text(1, 1, 5));
}

TEST_F(AnsiTerminalTest, FullLinesWrapOnlyWithTheNextCharacterAndTheScreenScrolls) {
  terminal_.feed(std::string(80, '=') + "\r\nnext");
  EXPECT_EQ("next", text(2, 1, 4));  // no blank line after a full one
  terminal_.feed("\x1b[3H" + std::string(80, '+') + "\x1b[1;31mred");
  EXPECT_EQ("red", text(4, 1, 3));  // a colour change keeps the wrap to come
  EXPECT_EQ('+', text(3, 80, 1)[0]);
  terminal_.feed("\x1b[25H" + std::string(81, '-'));
  EXPECT_EQ("next", text(1, 1, 4));  // scrolled by one
  EXPECT_EQ(std::string(80, '-'), text(24, 1, 80));
  EXPECT_EQ("-", text(25, 1, 1));
}

TEST_F(AnsiTerminalTest, ErasingKeepsTheBackground) {
  terminal_.feed("abcdef\x1b[1;3H\x1b[K");
  EXPECT_EQ("ab    ", text(1, 1, 6));
  terminal_.feed("\x1b[44m\x1b[2J");
  EXPECT_EQ(0x17, attributeAt(12, 40));
  EXPECT_EQ(1, terminal_.cursorRow());
}

TEST_F(AnsiTerminalTest, InsertedBlanksPushTheRowRight) {
  terminal_.feed("abcdef\x1b[1;3H\x1b[44m\x1b[2@");
  EXPECT_EQ("ab  cdef", text(1, 1, 8));
  EXPECT_EQ(0x17, attributeAt(1, 3));  // in the background colour
  EXPECT_EQ(3, terminal_.cursorColumn());
  // What passes column 80 is lost; a count past the row stops at its end.
  terminal_.feed("\x1b[2;79HYZ\x1b[2;79H\x1b[@");
  EXPECT_EQ(" Y", text(2, 79, 2));
  EXPECT_EQ(std::string(3, ' '), text(3, 1, 3));
  terminal_.feed("\x1b[2;1Hq\x1b[2;1H\x1b[999@");
  EXPECT_EQ(std::string(80, ' '), text(2, 1, 80));
  // The corner written by insertion: no scroll.
  terminal_.feed("\x1b[1;1HTOP\x1b[25;79HY\b\x1b[@X");
  EXPECT_EQ("TOP", text(1, 1, 3));
  EXPECT_EQ("XY", text(25, 79, 2));
}

TEST_F(AnsiTerminalTest, SequencesSplitAcrossReadsAndCursorReports) {
  terminal_.feed("\x1b[1");
  terminal_.feed("0;2");
  EXPECT_EQ("\x1b[10;20R", terminal_.feed("0H\x1b[6n"));
  terminal_.feed("\x1b[?25l\x1b[=7hok");  // private modes change nothing
  EXPECT_EQ("ok", text(10, 20, 2));
}

}  // namespace
}  // namespace talvenik::display
