#include "platform/simulated_platform.h"

#include <gtest/gtest.h>

#include <stdexcept>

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

// The session clock starts from the wall clock once and then follows
// now(): steps of the wall clock either way leave it alone, and it counts on
// past midnight.
TEST(SimulatedPlatformTest, SessionClockIgnoresWallClockSteps) {
  SimulatedPlatform p(LocalTime{2026, 12, 31, 23, 59, 30, 0});
  EXPECT_EQ(86370, p.sessionSeconds());
  p.advance(20'000'000);
  p.stepWallClock(-600'000'000);
  EXPECT_EQ("23:49:50", timeText(p.localTime()));
  EXPECT_EQ(86390, p.sessionSeconds());
  p.advance(20'000'000);
  p.stepWallClock(7'200'000'000);
  EXPECT_EQ(86410, p.sessionSeconds());
  EXPECT_EQ(int64_t{86410} * 1573040 / 86400, p.sessionTicks());
}

TEST(SimulatedPlatformTest, WaitForLineLeavesKeysAlone) {
  SimulatedPlatform p;
  p.simulatedConsole().pushKey(Key{'a', 0});
  p.waitForLine(3'000'000);
  EXPECT_EQ(3'000'000, p.now());
  EXPECT_TRUE(p.simulatedConsole().hasKey());
}

// A loop whose wait returns at once for input it never takes fails loudly
// instead of hanging the test.
TEST(SimulatedPlatformTest, WaitThatKeepsReturningAtOnceIsASpin) {
  SimulatedPlatform p;
  p.simulatedConsole().pushKey(Key{'a', 0});
  EXPECT_THROW(for (;;) p.wait(1'000'000), std::logic_error);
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
