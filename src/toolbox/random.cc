#include "toolbox/random.h"

namespace talvenik::toolbox {

void RandomGenerator::seed_(uint32_t value) {
  // splitmix64 of the seed, so that neighbouring seeds start far apart.
  uint64_t z = value + 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  state_ = (z ^ (z >> 31)) | 1;
}

float RandomGenerator::next() {
  // xorshift64*
  state_ ^= state_ >> 12;
  state_ ^= state_ << 25;
  state_ ^= state_ >> 27;
  const uint64_t bits = (state_ * 0x2545F4914F6CDD1DULL) >> 40;  // 24 bits
  return static_cast<float>(bits) * (1.0f / 16777216.0f);
}

}  // namespace talvenik::toolbox
