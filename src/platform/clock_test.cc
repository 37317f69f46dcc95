/*
 * Pins the zero-padded texts and the tick count at midnight, one second later and at the day's
 * last microsecond.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace talvenik::platform {
namespace {

TEST(ClockTest, TextsArePaddedToFixedWidth) {
  LocalTime t{2026, 3, 4, 5, 6, 7, 0};
  EXPECT_EQ("05:06:07", timeText(t));
  EXPECT_EQ("03-04-2026", dateText(t));
}

TEST(ClockTest, TickCountRunsAtAboutEighteenPerSecond) {
  EXPECT_EQ(0u, tickCountAt(LocalTime{2026, 1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(18u, tickCountAt(LocalTime{2026, 1, 1, 0, 0, 1, 0}));
  // Rounding down keeps the day's last microsecond below 1573040.
  EXPECT_EQ(1573039u, tickCountAt(LocalTime{2026, 1, 1, 23, 59, 59, 999999}));
}

}  // namespace
}  // namespace talvenik::platform
