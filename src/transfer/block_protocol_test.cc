/*
 * Pins the block format to known bytes and the tick arithmetic to known counts. The checks are
 * tested first on their own, then as the tail of whole blocks, and the clock test runs on a
 * simulated platform, so no real time passes.
 */
#include "transfer/block_protocol.h"

#include <gtest/gtest.h>

#include "platform/simulated_platform.h"

namespace talvenik::transfer {
namespace {

TEST(BlockChecksTest, KnownValues) {
  // 0x61 + 0x62 + 0x63 is 0x126, of which the low byte 0x26 stays.
  EXPECT_EQ("\x26", blockChecksum("abc"));
  EXPECT_EQ("\x9D\xD6", blockCrc("abc"));
  EXPECT_EQ("\x31\xC3", blockCrc("123456789"));
  EXPECT_EQ("", blockChecksum(""));
  EXPECT_EQ("", blockCrc(""));
  // The sum wraps at 256.
  EXPECT_EQ(std::string(1, '\x00'), blockChecksum("\x80\x80"));
}

TEST(BlockChecksTest, CrcNoticesOneFlippedBit) {
  std::string data(kBlockDataSize, kSub);
  const std::string crc = blockCrc(data);
  // Steps of 37 try bytes 0, 37, 74 and 111, spread over the block.
  for (int k = 0; k < kBlockDataSize; k += 37) {
    std::string damaged = data;
    damaged[k] = static_cast<char>(damaged[k] ^ 0x01);
    EXPECT_NE(crc, blockCrc(damaged)) << "byte " << k;
  }
}

TEST(BlockLayoutTest, HeaderDataAndCheck) {
  const std::string data(kBlockDataSize, 'x');
  const std::string crcBlock = makeBlock(1, data, true);
  ASSERT_EQ(133u, crcBlock.size());
  EXPECT_EQ(std::string("\x01\x01\xFE"), crcBlock.substr(0, 3));
  // The check starts at 131, after 3 header bytes and 128 data bytes.
  EXPECT_EQ(blockCrc(data), crcBlock.substr(131));
  const std::string sumBlock = makeBlock(256, data, false);
  ASSERT_EQ(132u, sumBlock.size());
  // Block 256 travels as number 0, so the length is given to keep the literal from ending at that
  // NUL.
  EXPECT_EQ(std::string("\x01\x00\xFF", 3), sumBlock.substr(0, 3));
  EXPECT_EQ(blockChecksum(data), sumBlock.substr(131));
}

TEST(BlockLayoutTest, AcceptsTheExpectedNumberAndTheOneBefore) {
  struct Case {
    // Plain ints make a failure message show numbers; a uint8_t would be streamed as a character.
    int number, complement, expected;
    bool good;
  } cases[] = {
      {1, 254, 1, true},    {0, 255, 1, true},   // 0 is the one before the first
      {2, 253, 1, false},   {1, 253, 1, false},  // complement wrong
      {0, 255, 256, true},  {255, 0, 256, true}, {255, 0, 0, true},  // across the wrap
      {254, 1, 256, false}, {1, 254, 257, true}, {3, 252, 1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.good, blockNumberAcceptable(static_cast<uint8_t>(c.number),
                                            static_cast<uint8_t>(c.complement), c.expected))
        << c.number << "/" << c.complement << " expecting " << c.expected;
  }
}

TEST(TickCountTest, ElapsedTicksAcrossMidnight) {
  EXPECT_EQ(18, elapsedTicks(100, 118));
  EXPECT_EQ(20, elapsedTicks(kTicksPerDay - 10, 10));
}

TEST(TickCountTest, CountsOnPastMidnightAndIgnoresClockSteps) {
  platform::SimulatedPlatform platform(platform::LocalTime{2026, 12, 22, 23, 59, 59, 0});
  const uint32_t before = readTickCount(platform);
  EXPECT_EQ(kTicksPerDay - 19, before);  // 18.2 ticks before midnight, rounded down
  platform.advance(2'000'000);
  // The wall clock goes back an hour, to before the first reading; a count taken from it would
  // come out smaller than before.
  platform.stepWallClock(-3'600'000'000);
  const uint32_t after = readTickCount(platform);
  EXPECT_EQ(before + 37, after);  // 19 before midnight, 18 after
  EXPECT_EQ(37, elapsedTicks(before, after));
}

}  // namespace
}  // namespace talvenik::transfer
