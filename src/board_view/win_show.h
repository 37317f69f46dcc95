// The show after a solved puzzle, the same on the sysop's screen and the
// caller's: twelve transitions that alternate between the picture and the
// win screen, each followed by a pause of 10 ticks (about 0.55 s), ending on
// the win screen.
#pragma once

#include <functional>

#include "display/direct_video.h"
#include "display/screen_image.h"

namespace talvenik::board_view {

// Runs the show from winScreen (what the screen shows now) and picture.
// goOn, when given, is asked before every transition and every pause; false
// ends the show there. Returns whether the show ran to its end.
bool showWinShow(display::DirectVideo& video, const display::ScreenImage& winScreen,
                 const display::ScreenImage& picture, const std::function<bool()>& goOn = {});

}  // namespace talvenik::board_view
