#include "platform/simulated_platform.h"

#include <gtest/gtest.h>

namespace talvenik::platform {
namespace {

TEST(SimulatedPlatformTest, WaitJumpsToTheDeadlineWhenNothingHappens) {
  SimulatedPlatform p;
  p.wait(60'000'000);
  EXPECT_EQ(60'000'000, p.now());
}

TEST(SimulatedPlatformTest, WaitEndsAtTheEventThatBringsInput) {
  SimulatedPlatform p;
  p.at(2'500'000, [&] { p.simulatedConsole().pushKey(Key{27, 0}); });
  p.wait(60'000'000);
  EXPECT_EQ(2'500'000, p.now());
  EXPECT_EQ((Key{27, 0}), p.console().readKey());
}

TEST(SimulatedPlatformTest, ClockCrossesMidnightIntoTheNextDay) {
  SimulatedPlatform p(LocalTime{2026, 12, 31, 23, 59, 30, 0});
  p.advance(45'000'000);
  LocalTime t = p.localTime();
  EXPECT_EQ("00:00:15", timeText(t));
  EXPECT_EQ("01-01-2027", dateText(t));
}

TEST(SimulatedPlatformTest, SleepRunsEventsButDoesNotStopForInput) {
  SimulatedPlatform p;
  int fired = 0;
  p.at(1000, [&] {
    ++fired;
    p.simulatedConsole().pushKey(Key{'a', 0});
  });
  p.sleepFor(5000);
  EXPECT_EQ(1, fired);
  EXPECT_EQ(5000, p.now());
  EXPECT_EQ(5000, p.sleptMicros());
}

}  // namespace
}  // namespace talvenik::platform
