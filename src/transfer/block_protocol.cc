/*
 * Builds and checks the pieces of an XMODEM block and measures time in timer ticks. No state is
 * kept here: the caller holds the block number, the choice of check and the start tick. Sender and
 * receiver compute the check with the same function, so the two sides agree.
 */
#include "transfer/block_protocol.h"

namespace talvenik::transfer {

std::string blockChecksum(std::string_view data) {
  if (data.empty()) return {};
  uint8_t sum = 0;
  for (char c : data) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
  return std::string(1, static_cast<char>(sum));
}

std::string blockCrc(std::string_view data) {
  if (data.empty()) return {};
  uint16_t crc = 0;
  for (char c : data) {
    crc = static_cast<uint16_t>(crc ^ (static_cast<uint8_t>(c) << 8));
    for (int bit = 0; bit < 8; ++bit) {
      // The top bit is tested before the shift drops it.
      crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                           : static_cast<uint16_t>(crc << 1);
    }
  }
  return {static_cast<char>(crc >> 8), static_cast<char>(crc & 0xFF)};
}

std::string blockCheck(std::string_view data, bool crc) {
  return crc ? blockCrc(data) : blockChecksum(data);
}

std::string blockHeader(int number) {
  const auto low = static_cast<uint8_t>(number & 0xFF);
  return {kSoh, static_cast<char>(low), static_cast<char>(255 - low)};
}

std::string makeBlock(int number, std::string_view data, bool crc) {
  return blockHeader(number) + std::string(data) + blockCheck(data, crc);
}

bool blockNumberAcceptable(uint8_t number, uint8_t complement, int expected) {
  if (complement != 255 - number) return false;
  const auto current = static_cast<uint8_t>(expected & 0xFF);
  // The mask follows the subtraction, so expecting block 256 gives current 0 and previous 255.
  const auto previous = static_cast<uint8_t>((expected - 1) & 0xFF);
  return number == current || number == previous;
}

uint32_t readTickCount(platform::Platform& platform) { return platform.sessionTicks(); }

int32_t elapsedTicks(uint32_t start, uint32_t now) {
  // One day is added at most, so the interval must be shorter than a day.
  if (now < start) now += kTicksPerDay;
  return static_cast<int32_t>(now - start);
}

}  // namespace talvenik::transfer
