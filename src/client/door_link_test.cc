#include "client/door_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace talvenik::client {
namespace {

TEST(MarkerWatchTest, EndlessBytesAfterAnEscapeAreNotHeld) {
  MarkerWatch watch(kLastLineStart);
  std::mt19937 random(15);
  size_t most = 0;
  watch.feed('\x1b');
  for (int i = 0; i < (1 << 20); ++i) {
    watch.feed(static_cast<char>(random() % 4 == 0 ? '\x1b' : random() & 0xFF));
    most = std::max(most, watch.held().size());
  }
  EXPECT_LT(most, kLastLineStart.size());
  MarkerWatch::Seen seen = MarkerWatch::Seen::kNothing;
  for (char c : kLastLineStart) seen = watch.feed(c);
  EXPECT_EQ(MarkerWatch::Seen::kMarker, seen);  // still found behind the junk
}

TEST(MarkerWatchTest, FalseStartsGiveTheirBytesBackAndTheMarkerIsStillFound) {
  struct Case {
    const char* bytes;
    MarkerWatch::Seen last;
  };
  const Case cases[] = {
      {"\x1b[23H\x1b[23H\x1b[0C", MarkerWatch::Seen::kMarker},  // a repeat of the first half
      {"\x1b\x1b[23H\x1b[0C", MarkerWatch::Seen::kMarker},
      {"\x1b[2\x1b[23H\x1b[0C", MarkerWatch::Seen::kMarker},
      {"\x1b[2E", MarkerWatch::Seen::kNothing},  // the E is a letter again
      {"\x1b[23H\x1b[", MarkerWatch::Seen::kPartOf},
  };
  for (const Case& c : cases) {
    MarkerWatch watch(kLastLineStart);
    MarkerWatch::Seen seen = MarkerWatch::Seen::kNothing;
    for (const char* b = c.bytes; *b; ++b) seen = watch.feed(*b);
    EXPECT_EQ(c.last, seen) << testing::PrintToString(std::string(c.bytes));
  }
}

}  // namespace
}  // namespace talvenik::client
