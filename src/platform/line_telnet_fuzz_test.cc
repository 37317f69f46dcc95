#include "platform/line_telnet_fuzz.h"

#include <gtest/gtest.h>

#include <random>

namespace talvenik::platform {
namespace {

// Random far ends, weighted towards telnet's own bytes, never crash the
// decoder or make it give more data than was sent.
TEST(TelnetDecoderFuzzTest, RandomInputsDecodeSafely) {
  std::mt19937 random(20261222);
  const uint8_t telnetBytes[] = {255, 254, 253, 252, 251, 250, 240, 0, 1, 3, 24, 31, 13, 10};
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> input(random() % 300);
    for (uint8_t& byte : input) {
      byte = random() % 2 ? telnetBytes[random() % sizeof telnetBytes]
                          : static_cast<uint8_t>(random());
    }
    const std::string out = decodeTelnetInput(input.data(), input.size());
    ASSERT_LE(out.size(), input.size());
  }
}

// A far end in binary mode that sends no IAC gets its bytes through as they are.
TEST(TelnetDecoderFuzzTest, PlainBytesPassAfterBinaryIsAgreed) {
  std::vector<uint8_t> input = {7, 255, 251, 0, 255, 253, 0};  // chunk, WILL BINARY, DO BINARY
  std::string expected;
  for (int b = 0; b < 255; ++b) {
    input.push_back(static_cast<uint8_t>(b));
    expected += static_cast<char>(b);
  }
  EXPECT_EQ(expected, decodeTelnetInput(input.data(), input.size()));
}

}  // namespace
}  // namespace talvenik::platform
