// Time as the door sees it: the local time of day and date, and the PC's
// 18.2 Hz tick count derived from it.
#pragma once

#include <cstdint>
#include <string>

namespace talvenik::platform {

// Microseconds on a clock that never jumps: the platform's deadlines.
using Micros = int64_t;

// One second of it.
inline constexpr Micros kSecond = 1'000'000;

// A reading of the local wall clock.
struct LocalTime {
  int year = 1980;  // four digits
  int month = 1;    // 1..12
  int day = 1;      // 1..31
  int hour = 0;     // 0..23
  int minute = 0;   // 0..59
  int second = 0;   // 0..59
  int microsecond = 0;
};

// "HH:MM:SS", 24-hour clock.
std::string timeText(const LocalTime& t);

// "MM-DD-YYYY".
std::string dateText(const LocalTime& t);

// The tick count of the PC timer for this time of day: ticks since midnight
// at 1573040 ticks a day (about 18.2 a second), as a 32-bit count.
uint32_t tickCountAt(const LocalTime& t);

// Microseconds from t until the wall clock reaches its next whole second.
Micros microsToNextSecond(const LocalTime& t);

// Microseconds since midnight of the time of day t shows.
Micros microsOfDay(const LocalTime& t);

// Ticks of the PC timer (1573040 a day) in micros since a midnight.
uint32_t ticksOfMicros(Micros micros);

// One tick period in microseconds (86400 s / 1573040).
inline constexpr Micros kTickMicros = 54925;

}  // namespace talvenik::platform
