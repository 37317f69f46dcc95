/*
 * Arithmetic and formatting on a LocalTime the caller supplies, with no clock read here;
 * tickCountAt chains microsOfDay into ticksOfMicros.
 */
#include "platform/clock.h"

#include <cstdio>

namespace talvenik::platform {

namespace {

std::string twoDigits(int v) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d", v % 100);
  return buffer;
}

}  // namespace

std::string timeText(const LocalTime& t) {
  return twoDigits(t.hour) + ":" + twoDigits(t.minute) + ":" + twoDigits(t.second);
}

std::string dateText(const LocalTime& t) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d-%02d-%04d", t.month % 100, t.day % 100,
                t.year % 10000);
  return buffer;
}

Micros microsOfDay(const LocalTime& t) {
  return ((Micros{t.hour} * 60 + t.minute) * 60 + t.second) * 1000000 + t.microsecond;
}

uint32_t ticksOfMicros(Micros micros) {
  // Multiplied before dividing to keep the fraction: one second gives 18.2, cut to 18. A full
  // day's product, about 1.4e17, still fits 64 bits.
  return static_cast<uint32_t>(micros * 1573040 / 86400000000LL);
}

uint32_t tickCountAt(const LocalTime& t) { return ticksOfMicros(microsOfDay(t)); }

Micros microsToNextSecond(const LocalTime& t) { return 1000000 - t.microsecond; }

}  // namespace talvenik::platform
