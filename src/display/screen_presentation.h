// Bringing whole screen images onto the sysop's screen: through one of the
// twelve numbered transition effects, or with the door's standard entrance
// of a new screen, the two halves closing in from the edges.
#pragma once

#include <functional>

#include "display/direct_video.h"
#include "display/screen_image.h"

namespace talvenik::display {

// Replaces the screen by newImage with transition effect 1..12:
//   1 spiral, 2 growing box, 3 vertical blinds, 4 dissolve, 5 horizontal
//   blinds, 6 clock wipe, 7 slide in from the right, 8 roll from the right,
//   9 slide in from the left, 10 slide in from the bottom, 11 slide over from
//   the left, 12 opening doors.
// oldImage is what the screen shows now; only effects 8 and 12 use it. Any
// other number draws nothing. With prompt true (non-zero) the prompt line of
// showPressAnyKey follows. Never waits for a key.
void showScreen(DirectVideo& video, const ScreenImage& oldImage, const ScreenImage& newImage,
                int effect, int prompt);

// The 80-character line "Press any key to continue." centred in blanks, at
// row 25, column 1, red on black (attribute 04h).
void showPressAnyKey(DirectVideo& video);

// The image's left half enters from the left edge and its right half from
// the right edge, one column each a step: step i (1..39) shows image columns
// 41 - i..40 at screen columns 1..i and 41..40 + i at 81 - i..80, then
// pauses i delay units (780 in all). The middle keeps its old content until
// covered; a final copy shows the whole image. goOn, when given, is asked
// before each step: false skips the rest of the steps to that final copy (a
// caller who hung up waits for no animation).
void closeDoors(DirectVideo& video, const ScreenImage& image,
                const std::function<bool()>& goOn = {});

}  // namespace talvenik::display
