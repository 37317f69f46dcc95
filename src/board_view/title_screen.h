// The title as both sides show it while the door starts the game: the title
// screen ("UTIL4.TB") flown in block by block, then the year, the door's
// version and the board's name written over it as they become known.
#pragma once

#include <string>
#include <string_view>

#include "display/direct_video.h"
#include "display/screen_image.h"
#include "platform/platform.h"
#include "toolbox/random.h"

namespace talvenik::board_view {

// The board's place on the title: row 16, columns 26 to 55.
inline constexpr int kTitleBoardWidth = 30;

// Flies the title in (seeded from the time of day), then writes today's
// year at row 11, column 46, in yellow on blue.
void showTitle(display::DirectVideo& video, toolbox::RandomGenerator& random,
               const display::ScreenImage& title, const platform::LocalTime& today);

// The door's version at row 9, column 48, in yellow on blue.
void showVersionOnTitle(display::DirectVideo& video, std::string_view version);

// The board's name (blanks trimmed, cut to kTitleBoardWidth) centred in the
// board's place, in yellow on blue.
void showBoardOnTitle(display::DirectVideo& video, std::string_view board);

}  // namespace talvenik::board_view
