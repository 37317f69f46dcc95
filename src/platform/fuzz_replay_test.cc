// The replay of a fuzz harness in every build: each seed of its corpus
// whole, then inputs made from the seeds by a few random changes each (a
// byte changed, put in, taken out, a stretch repeated or cut short), so
// that a normal build runs the harness's rules over what is near the seeds.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

Bytes fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void run(const Bytes& input) { LLVMFuzzerTestOneInput(input.data(), input.size()); }

Bytes changed(Bytes input, std::mt19937& random) {
  for (int change = 1 + random() % 4; change > 0; --change) {
    const size_t at = input.empty() ? 0 : random() % input.size();
    switch (random() % 5) {
      case 0:
        if (!input.empty()) input[at] = static_cast<uint8_t>(random());
        break;
      case 1:
        input.insert(input.begin() + at, static_cast<uint8_t>(random()));
        break;
      case 2:
        if (!input.empty()) input.erase(input.begin() + at);
        break;
      case 3: {
        const size_t n = std::min<size_t>(input.size() - at, 1 + random() % 64);
        const Bytes stretch(input.begin() + at, input.begin() + at + n);
        input.insert(input.begin() + at, stretch.begin(), stretch.end());
        break;
      }
      default:
        input.resize(at);
    }
  }
  return input;
}

TEST(FuzzReplayTest, SeedsAndInputsNearThem) {
  std::vector<Bytes> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(TALVENIK_FUZZ_CORPUS)) {
    seeds.push_back(fileBytes(entry.path()));
  }
  ASSERT_FALSE(seeds.empty()) << "no seeds in " << TALVENIK_FUZZ_CORPUS;
  for (const Bytes& seed : seeds) run(seed);
  std::mt19937 random(20261225);
  for (int round = 0; round < TALVENIK_FUZZ_ROUNDS; ++round) {
    run(changed(seeds[random() % seeds.size()], random));
  }
  run({});
}

}  // namespace
