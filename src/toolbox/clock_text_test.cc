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
  secondsOfDay("::::");
}

TEST(ClockTextTest, SecondsToClock) {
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
  EXPECT_EQ(0, elapsedSince(500, 500));
}

}  // namespace
}  // namespace talvenik::toolbox
