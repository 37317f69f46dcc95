/*
 * Puts up the two full-screen pictures that end a game and writes the game's figures over them.
 * Both functions bring in the picture through closeDoors first, since the text has to land on top
 * of it, then draw all text in one PresentBatch. goOn is handed only to that transition.
 * closingHeading prepares the strings that showClosingScreen prints.
 */
#include "board_view/end_screens.h"

#include <algorithm>

#include "display/big_digits.h"
#include "display/screen_presentation.h"
#include "toolbox/clock_text.h"

namespace talvenik::board_view {

namespace {

constexpr int kDigitAttribute = 0x1D;  // light magenta on blue
constexpr int kDigitRow = 13;
// 30 is 1 * 16 + 14: background 1, foreground 14.
constexpr int kHeadingAttribute = 30;  // yellow on blue
constexpr int kTableAttribute = 27;    // light cyan on blue

}  // namespace

void showWinScreen(display::DirectVideo& video, const display::ScreenImage& winScreen,
                   const platform::LocalTime& today, int32_t solvingSeconds,
                   display::ScreenImage& shown, const std::function<bool()>& goOn) {
  display::closeDoors(video, winScreen, goOn);
  const std::string date = platform::dateText(today);
  // Relies on the date text ending in a four-digit year.
  const std::string year = date.substr(date.size() - 4);
  const std::string time = toolbox::secondsToClock(solvingSeconds);
  {
    display::DirectVideo::PresentBatch batch(video);
    for (int i = 0; i < 4; ++i) {
      display::drawBigChar(video, year[i], kDigitRow, kYearColumns[i], kDigitAttribute);
    }
    // A shorter time leaves the remaining columns undrawn; characters past the eighth are dropped.
    for (size_t i = 0; i < 8 && i < time.size(); ++i) {
      display::drawBigChar(video, time[i], kDigitRow, kTimeColumns[i], kDigitAttribute);
    }
  }
  // Read back after the digits are drawn, so `shown` holds them as well as the picture.
  video.getBlock(1, 1, 25, 80, shown.bytes.data());
}

ClosingHeading closingHeading(const platform::LocalTime& now, std::string board) {
  toolbox::DateTimeStamp stamp = toolbox::dateTimeStamp(now);
  return {std::move(stamp.date8), std::move(board), std::move(stamp.time8)};
}

void showClosingScreen(display::DirectVideo& video, const display::ScreenImage& closingScreen,
                       const ClosingHeading& heading, const puzzle::ScoreTables& tables,
                       const std::function<bool()>& goOn) {
  display::closeDoors(video, closingScreen, goOn);
  {
    display::DirectVideo::PresentBatch batch(video);
    video.printAt(heading.date8, 17, 9, kHeadingAttribute);
    // The centring rule gives column 0 for a name of 79 or 80 characters.
    const int column = std::max(1, static_cast<int>(80 - heading.board.size()) / 2);
    // A 10-character name starts at column 35, (80 - 10) / 2.
    video.printAt(heading.board, 17, column, kHeadingAttribute);
    video.printAt(heading.time8, 17, 71, kHeadingAttribute);
    for (int i = 0; i < 10; ++i) video.printAt(tables.table[i], 5 + i, 7, kTableAttribute);
    // Ten local entries fill two columns of five: entry 7 has i = 2, so row 21, column 42.
    for (int i = 0; i < 5; ++i) {
      video.printAt(tables.localTable[i], 19 + i, 5, kTableAttribute);
      video.printAt(tables.localTable[i + 5], 19 + i, 42, kTableAttribute);
    }
  }
  display::showPressAnyKey(video);
}

}  // namespace talvenik::board_view
