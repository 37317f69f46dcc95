// Seconds of the day, the door's clock text HH:MM:SS, and the date and
// time a screen or a bulletin is stamped with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace talvenik::toolbox {

// Seconds since midnight of an HH:MM:SS text (a ':' before each pair of
// digits is skipped). Any other text gives some value, never a fault.
int32_t secondsOfDay(std::string_view clockText);

// HH:MM:SS of |seconds|. From 100 hours on the hours take as many digits as
// they need; minutes and seconds stay right.
std::string secondsToClock(int32_t seconds);

// now - start, plus 86400 when now is smaller (the clock passed midnight).
int32_t elapsedSince(int32_t start, int32_t now);

// A local time as the closing screen and the score bulletins show it: the
// date as MM-DD-YY and the time of day as HH:MM:SS.
struct DateTimeStamp {
  std::string date8;
  std::string time8;
};
DateTimeStamp dateTimeStamp(const platform::LocalTime& now);

}  // namespace talvenik::toolbox
