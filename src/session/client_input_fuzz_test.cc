#include "session/client_input_fuzz.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace talvenik::session {
namespace {

std::vector<uint8_t> fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every seed of the fuzzer's corpus, whole and with one byte changed at each
// of a spread of places.
TEST(ClientInputFuzzTest, SeedCorpusAndItsNeighbours) {
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(TALVENIK_CLIENT_CORPUS)) {
    const std::vector<uint8_t> seed = fileBytes(entry.path());
    ++seeds;
    feedClientInput(seed.data(), seed.size());
    for (size_t at = 1; at < seed.size(); at += 1 + seed.size() / 16) {
      std::vector<uint8_t> changed = seed;
      changed[at] ^= 0x5A;
      feedClientInput(changed.data(), changed.size());
    }
  }
  EXPECT_GE(seeds, 8);
}

// Random clients, weighted towards the bytes the door looks for.
TEST(ClientInputFuzzTest, RandomInputsAreTakenSafely) {
  std::mt19937 random(20261223);
  const char interesting[] = "UDLRCEHSTQX>0123456789 :\xFB\x1b\r\n-";
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> input(1 + random() % 1100);
    input[0] = static_cast<uint8_t>(round);
    for (size_t i = 1; i < input.size(); ++i) {
      input[i] = random() % 2
                     ? static_cast<uint8_t>(interesting[random() % (sizeof interesting - 1)])
                     : static_cast<uint8_t>(random());
    }
    feedClientInput(input.data(), input.size());
  }
}

}  // namespace
}  // namespace talvenik::session
