/*
 * Checks the clock conversions against tables of inputs and expected results, with the edges at
 * midnight, at 100 hours and at the ends of the 32-bit range.
 */
#include "toolbox/clock_text.h"

#include <gtest/gtest.h>

#include <climits>

namespace talvenik::toolbox {
namespace {

TEST(ClockTextTest, SecondsOfDay) {
  const std::pair<const char*, int32_t> cases[] = {
      {"00:00:00", 0},
      {"23:59:59", 86399},
      {"12:34:56", 45296},
      {"00:01:05", 65},
  };
  for (const auto& [text, seconds] : cases) EXPECT_EQ(seconds, secondsOfDay(text)) << text;
  // Not a clock text: some value, never a fault.
  secondsOfDay("");
  secondsOfDay("1");
  // No ':' here stands before a digit, so none is skipped and all six positions read as 0.
  secondsOfDay("::::");
}

TEST(ClockTextTest, SecondsToClock) {
  // The sign is dropped, so -65 reads as 65 seconds; INT32_MIN comes out one second above
  // INT32_MAX because its magnitude is 2147483648.
  const std::pair<int32_t, const char*> cases[] = {
      {0, "00:00:00"},       {3599, "00:59:59"},          {86399, "23:59:59"},
      {-65, "00:01:05"},     {359999, "99:59:59"},        {360000, "100:00:00"},
      {363661, "101:01:01"}, {INT32_MAX, "596523:14:07"}, {INT32_MIN, "596523:14:08"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(text, secondsToClock(seconds)) << seconds;
}

TEST(ClockTextTest, ElapsedSinceCrossesMidnight) {
  EXPECT_EQ(15, elapsedSince(86390, secondsOfDay("00:00:05")));
  EXPECT_EQ(10, elapsedSince(100, 110));
  // Equal times give 0, not 86400, since only a smaller now adds a day.
  EXPECT_EQ(0, elapsedSince(500, 500));
}

TEST(ClockTextTest, DateTimeStampKeepsTwoDigitsOfTheYear) {
  const struct {
    platform::LocalTime time;
    const char* date8;
    const char* time8;
  } cases[] = {
      {{2026, 12, 25, 4, 5, 6, 999999}, "12-25-26", "04:05:06"},
      {{2005, 1, 9, 23, 59, 59, 0}, "01-09-05", "23:59:59"},
  };
  for (const auto& c : cases) {
    const DateTimeStamp stamp = dateTimeStamp(c.time);
    EXPECT_EQ(c.date8, stamp.date8);
    EXPECT_EQ(c.time8, stamp.time8);
  }
}

}  // namespace
}  // namespace talvenik::toolbox
