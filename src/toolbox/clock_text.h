// Seconds of the day and the door's clock text HH:MM:SS.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace talvenik::toolbox {

// Seconds since midnight of an HH:MM:SS text (a ':' before each pair of
// digits is skipped). Any other text gives some value, never a fault.
int32_t secondsOfDay(std::string_view clockText);

// HH:MM:SS of |seconds|. From 100 hours on the hours take as many digits as
// they need; minutes and seconds stay right.
std::string secondsToClock(int32_t seconds);

// now - start, plus 86400 when now is smaller (the clock passed midnight).
int32_t elapsedSince(int32_t start, int32_t now);

}  // namespace talvenik::toolbox
