// What the door needs of the art of its own screens: the places it writes
// its own text into left blank, on the blue it writes on, and on the play
// graphics the four arrows and the help box where the play loop
// copies them from. The build's art test and talvenik-check hold every
// screen to this one rule.
#pragma once

#include <string>
#include <vector>

#include "display/screen_image.h"

namespace talvenik::tools {

// What is wrong with image as the door's screen named name (upper case,
// one of installation::kScreenFiles), one text for each place that does not fit,
// such as "row 18, columns 5-56 are not blank on blue (at column 7), but the
// door writes the caller's name and time left there". Empty when the image
// fits, and for any other name.
std::vector<std::string> screenLayoutProblems(const std::string& name,
                                              const display::ScreenImage& image);

}  // namespace talvenik::tools
