// The two screens after play, the same on the sysop's screen and the
// caller's: the win screen with the year and the solving time in big digits,
// and the closing screen with the score tables.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "display/direct_video.h"
#include "display/screen_image.h"
#include "platform/platform.h"
#include "puzzle/score_file.h"

namespace talvenik::board_view {

// The left columns of the year's four big digits and of the time's eight
// characters (HH:MM:SS), on the big digits' top row 13.
inline constexpr int kYearColumns[4] = {9, 13, 18, 23};
inline constexpr int kTimeColumns[8] = {51, 55, 59, 61, 65, 69, 71, 75};

// Brings winScreen ("UTIL2.TB") on with the closing doors, then writes the
// year of today and the solving time (seconds, as HH:MM:SS) over it in big
// digits, light magenta on blue, presented once; shown receives the result,
// the win show's starting screen. goOn cuts the doors short as in
// display::closeDoors.
void showWinScreen(display::DirectVideo& video, const display::ScreenImage& winScreen,
                   const platform::LocalTime& today, int32_t solvingSeconds,
                   display::ScreenImage& shown, const std::function<bool()>& goOn = {});

// The closing screen's heading on row 17: the date MM-DD-YY at column 9, the
// board's name centred and the time of day at column 71.
struct ClosingHeading {
  std::string date8;
  std::string board;
  std::string time8;
};

// The heading for a local time and a board's name as it is to be shown.
ClosingHeading closingHeading(const platform::LocalTime& now, std::string board);

// Brings closingScreen ("UTIL3.TB") on with the closing doors and writes over
// it, in yellow on blue (30), the heading (the board's name at column
// (80 - length) div 2, and column 1 for a name of 79 or 80 characters); in
// light cyan on blue (27) the ten score-table records on rows 5 to 14 from
// column 7 and the local table's ten in two columns of five on rows 19 to 23,
// from columns 5 and 42; presented once. Then the prompt line. goOn cuts
// the doors short as in display::closeDoors.
void showClosingScreen(display::DirectVideo& video, const display::ScreenImage& closingScreen,
                       const ClosingHeading& heading, const puzzle::ScoreTables& tables,
                       const std::function<bool()>& goOn = {});

}  // namespace talvenik::board_view
