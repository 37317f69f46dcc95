#include "toolbox/random.h"

#include <gtest/gtest.h>

#include <cmath>

namespace talvenik::toolbox {
namespace {

TEST(RandomGeneratorTest, SameSeedSameSequenceOtherSeedOtherSequence) {
  RandomGenerator a(7), b(7), c(8);
  bool differs = false;
  for (int i = 0; i < 100; ++i) {
    const float u = a.next();
    EXPECT_EQ(u, b.next());
    differs |= u != c.next();
  }
  EXPECT_TRUE(differs);
}

TEST(RandomGeneratorTest, ValuesLieInTheUnitIntervalAndPickEvenly) {
  // floor(n * u) picks a picture or a block: each choice must be about as
  // likely as the others, and n * u must never reach n.
  RandomGenerator random(12345);
  constexpr int kDraws = 40000;
  int counts[40] = {};
  for (int i = 0; i < kDraws; ++i) {
    const float u = random.next();
    ASSERT_GE(u, 0.0f);
    ASSERT_LT(u, 1.0f);
    const int pick = static_cast<int>(std::floor(40.0f * u));
    ASSERT_LT(pick, 40);
    ++counts[pick];
  }
  for (int count : counts) EXPECT_NEAR(kDraws / 40, count, 150);
}

}  // namespace
}  // namespace talvenik::toolbox
