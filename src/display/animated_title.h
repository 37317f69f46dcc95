// The title screen built piece by piece: the image is cut into 40 blocks of
// 5 rows by 10 columns (8 across, 5 down, numbered 1..40 row by row), and the
// blocks, in random order, fly one after another from the bottom-right
// corner of the screen along a straight line to their places, passing over
// what the screen showed before. No pacing of its own: every frame is
// presented, and the console paces its presents.
#pragma once

#include <cstdint>

#include "display/direct_video.h"
#include "display/screen_image.h"
#include "toolbox/random.h"

namespace talvenik::display {

// Re-seeds random with seed, then flies every block in once, in the order of
// random's draws (block floor(40 u) + 1, drawn again while already used).
// A flight of a block at home row top, column left, with dy = 25 - top and
// dx = 80 - left, has floor(dist / 3) + 1 frames (dist = nearest of the path
// length), then lands: 700 presents in all. Each frame draws the block's
// top-left part at its place on the line, clipped at the bottom and right
// edges, and puts back what the block uncovered as it was when the flight
// began. Returns with the screen equal to the image; changes nothing but the
// screen and random.
void animateTitle(DirectVideo& video, toolbox::RandomGenerator& random, uint32_t seed,
                  const ScreenImage& image);

// The same, seeded from the time of day (timeOfDaySeed).
void animateTitle(DirectVideo& video, toolbox::RandomGenerator& random, const ScreenImage& image);

// A seed from the platform's local time of day, in microseconds.
uint32_t timeOfDaySeed(platform::Platform& platform);

}  // namespace talvenik::display
