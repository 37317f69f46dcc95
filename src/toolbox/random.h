// The door's pseudo-random generator: uniform single-precision values in
// [0, 1). Seeded from the clock at start-up; tests seed it themselves.
#pragma once

#include <cstdint>

namespace talvenik::toolbox {

class RandomGenerator {
 public:
  explicit RandomGenerator(uint32_t seed = 1) { seed_(seed); }

  void seed(uint32_t value) { seed_(value); }

  // The next value u, 0 <= u < 1, on a grid of 2^-24 so that every value is
  // exact in single precision and floor(n * u) is uniform for small n.
  float next();

 private:
  void seed_(uint32_t value);
  uint64_t state_ = 0;
};

}  // namespace talvenik::toolbox
