#include "client/door_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "platform/simulated_line.h"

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

// What the game is told of the door's bytes, and the last line's message
// and what follows it, wherever in a message the last line begins.
TEST(DoorLinkTest, TheLastLineIsToldApartWhereverItBegins) {
  struct Case {
    std::string bytes;
    std::string told;  // the game bytes before the end
    ReadResult end;
    std::string message;
    std::string following;
  };
  const std::string last(kLastLineStart);
  const Case cases[] = {
      {"SYN" + last + "Bye\r>", "SYN", ReadResult::kLastLine, "Bye", "\r"},
      {"\x1b[23HU" + last + "Bye", "U", ReadResult::kLastLine, "Bye", ""},  // a false start dropped
      {"\x1b" + last + std::string(90, 'x'), "", ReadResult::kLastLine, std::string(80, 'x'), "x"},
      {"0.1\xE1\x1b[23", "0.1\xE1", ReadResult::kLineLost, "", ""},  // the hang-up after a part
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    platform::SimulatedPlatform platform;
    auto peer = platform::SimulatedPeer::attach(platform);
    ClientPlatform client(platform);
    serial::SerialDriver serial(client);
    serial.setPortLine(1, "simulated");
    serial.openPort(ClientPlatform::openString(19200));
    DoorLink link(client, serial);
    peer->deliver(c.bytes);
    peer->dropCarrierAt(10'000'000);
    std::string told;
    ReadResult r = ReadResult::kOk;
    for (char byte = 0; (r = link.nextGameByte(platform.now() + 60'000'000, &byte)) ==
                        ReadResult::kOk;) {
      told += byte;
    }
    EXPECT_EQ(c.told, told);
    ASSERT_EQ(c.end, r);
    if (r != ReadResult::kLastLine) continue;
    const LastLine line = link.readLastLine();
    EXPECT_EQ(c.message, line.message);
    EXPECT_EQ(c.following, line.following);
  }
}

}  // namespace
}  // namespace talvenik::client
