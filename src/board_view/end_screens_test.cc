// The win screen, the win show and the closing screen as both sides draw them.
#include "board_view/end_screens.h"

#include "board_view/board_view_fixture.h"
#include "board_view/win_show.h"

namespace talvenik::board_view {
namespace {

using EndScreensTest = BoardViewFixture;

ScreenImage filled(char c, uint8_t attribute) {
  ScreenImage image;
  for (int cell = 0; cell < 2000; ++cell) {
    image.bytes[cell * 2] = static_cast<uint8_t>(c);
    image.bytes[cell * 2 + 1] = attribute;
  }
  return image;
}

TEST_F(EndScreensTest, WinScreenShowsYearAndTimeInBigDigitsAndTheShowEndsThere) {
  const ScreenImage win = filled('W', 0x1E);
  ScreenImage shown;
  showWinScreen(video_, win, platform::LocalTime{2026, 12, 22, 13, 5, 10, 0}, 4321, shown);
  const Frame after = screen();
  EXPECT_EQ(after, Frame(shown.bytes.begin(), shown.bytes.begin() + 4000));
  // The time's second digit, a 1 (01:12:01), at column 55; the year's last,
  // a 6, at column 23; in light magenta on blue.
  EXPECT_EQ(" \xDB ", text(after, 13, 55, 3));
  EXPECT_EQ(0x1D, attribute(after, 13, 56));
  EXPECT_NE('W', character(after, 13, 23));

  frames_.clear();
  int asked = 0;
  EXPECT_TRUE(showWinShow(video_, shown, picture_, [&asked] { return ++asked > 0; }));
  EXPECT_EQ(24, asked);  // after each of the twelve transitions and pauses
  EXPECT_EQ(after, screen());
  bool pictureShown = false;
  for (const Frame& frame : frames_) pictureShown = pictureShown || character(frame, 1, 1) == 1;
  EXPECT_TRUE(pictureShown);
}

TEST_F(EndScreensTest, WinShowStopsWhenTheCallerSaysSo) {
  int asked = 0;
  EXPECT_FALSE(showWinShow(video_, filled('W', 0x1E), picture_, [&asked] { return ++asked < 3; }));
  EXPECT_EQ(3, asked);
}

TEST_F(EndScreensTest, ClosingScreenHeadingTablesAndPrompt) {
  puzzle::ScoreTables tables = puzzle::freshScoreTables();
  tables.table[0] = "00:01:02 Ann Caller";
  tables.localTable[5] = "00:03:04 Bob";
  const ClosingHeading heading =
      closingHeading(platform::LocalTime{2026, 12, 22, 13, 5, 10, 0}, "Test Board");
  EXPECT_EQ("12-22-26", heading.date8);
  showClosingScreen(video_, filled(' ', 0x17), heading, tables);
  const Frame closing = screen();
  EXPECT_EQ("12-22-26", text(closing, 17, 9, 8));
  EXPECT_EQ("Test Board", text(closing, 17, 35, 10));  // (80 - 10) div 2
  EXPECT_EQ(heading.time8, text(closing, 17, 71, 8));
  EXPECT_EQ(30, attribute(closing, 17, 35));
  EXPECT_EQ("00:01:02 Ann Caller", text(closing, 5, 7, 19));
  EXPECT_EQ("00:03:04 Bob", text(closing, 19, 42, 12));
  EXPECT_EQ(27, attribute(closing, 19, 42));
  // A name of 79 characters begins at column 1, not 0.
  showClosingScreen(video_, filled(' ', 0x17), {"", std::string(79, 'N'), ""}, tables);
  EXPECT_EQ('N', character(screen(), 17, 1));
}

}  // namespace
}  // namespace talvenik::board_view
