/*
 * Flies the image's blocks home in random order. animateTitle seeds the generator and draws block
 * numbers, skipping those already used, and flyBlock moves one block across the screen and leaves
 * it in place. The background buffer is shared but filled anew before each flight, so blocks that
 * have landed are part of what later flights restore.
 */
#include "display/animated_title.h"

#include <array>
#include <cmath>

#include "display/rounding.h"

namespace talvenik::display {

namespace {

using Batch = DirectVideo::PresentBatch;

// One block's flight from the bottom-right corner to its home.
void flyBlock(DirectVideo& video, const ScreenImage& image, int block, ScreenImage& background) {
  // Block 10, for example, gives top 9 / 8 * 5 + 1 = 6 and left 9 % 8 * 10 + 1 = 11.
  const int top = (block - 1) / 8 * 5 + 1;
  const int left = (block - 1) % 8 * 10 + 1;
  video.getBlock(1, 1, 25, 80, background.bytes.data());
  const int dy = 25 - top;
  const int dx = 80 - left;
  const int dist = nearest(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
  // top is at most 21, so dy is at least 4 and never zero. The angle is measured from the
  // vertical, so the cosine goes with rows and the sine with columns.
  const float slope = static_cast<float>(dx) / static_cast<float>(dy);
  const auto angle = static_cast<float>(std::atan(static_cast<double>(slope)));
  const double cosine = std::cos(static_cast<double>(angle));
  const double sine = std::sin(static_cast<double>(angle));

  int prevBottom = 0;
  int prevRight = 0;
  // Puts back, from the copy taken when the flight began, what the block's
  // last position covered and its new one does not.
  auto drawAt = [&](int row, int column, int bottom, int right) {
    video.putBlock(row, column, bottom, right, 80, image.cell(top, left));
    if (bottom < prevBottom) {
      video.putBlock(bottom + 1, column, prevBottom, prevRight, 80,
                     background.cell(bottom + 1, column));
    }
    if (right < prevRight) {
      video.putBlock(row, right + 1, prevBottom, prevRight, 80, background.cell(row, right + 1));
    }
    prevBottom = bottom;
    prevRight = right;
  };

  for (int t = dist; t >= 0; t -= 3) {
    Batch frame(video);
    const int row = nearest(t * cosine + top);
    const int column = nearest(t * sine + left);
    drawAt(row, column, DirectVideo::minInt(25, row + 4), DirectVideo::minInt(80, column + 9));
  }
  // The loop reaches t = 0 only when dist is a multiple of 3. For block 40, dist is 10 and t ends
  // at 1, so this last draw puts the block exactly home.
  Batch landing(video);
  drawAt(top, left, top + 4, left + 9);
}

}  // namespace

void animateTitle(DirectVideo& video, toolbox::RandomGenerator& random, uint32_t seed,
                  const ScreenImage& image) {
  random.seed(seed);
  std::array<bool, 41> used{};
  ScreenImage background;
  for (int n = 0; n < 40; ++n) {
    int block;
    do {
      block = static_cast<int>(std::floor(40.0 * static_cast<double>(random.next()))) + 1;
    } while (used[block]);
    used[block] = true;
    flyBlock(video, image, block, background);
  }
}

void animateTitle(DirectVideo& video, toolbox::RandomGenerator& random, const ScreenImage& image) {
  animateTitle(video, random, timeOfDaySeed(video.platform()), image);
}

uint32_t timeOfDaySeed(platform::Platform& platform) {
  const platform::LocalTime t = platform.localTime();
  // A day has 86,400,000,000 microseconds, so the sum needs 64 bits; the cast keeps the low 32,
  // which repeat about every 72 minutes.
  const int64_t micros =
      ((int64_t{t.hour} * 60 + t.minute) * 60 + t.second) * 1000000 + t.microsecond;
  return static_cast<uint32_t>(micros);
}

}  // namespace talvenik::display
