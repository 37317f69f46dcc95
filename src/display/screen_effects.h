// The twelve transition effects that replace what the sysop's screen shows
// by a new image. Each is a fixed drawing program over DirectVideo: the order
// of the pieces, their sizes and the pauses between them are the look of the
// effect, and every effect ends with the whole new image on the screen, cell
// for cell, whatever the screen showed before.
//
// Each drawing step is presented once (pieces of a step that precede a pause
// are shown before the pause). Effects that pause in delay units calibrate
// the delay before they draw.
//
// The arithmetic follows fixed single-precision rules, so that the pieces
// fall on the same cells on every machine: the factors (angles, slopes) are
// rounded to binary32 when computed, the products that use them are formed in
// double, and "nearest" rounds halves to even.
#pragma once

#include <vector>

#include "display/direct_video.h"
#include "display/screen_image.h"

namespace talvenik::display {

// 1. Blocks of 5 x 11 cells along a spiral that winds out from row 10,
// column 39 in five turns (182 blocks). No pacing.
void revealSpiral(DirectVideo& video, const ScreenImage& image);

// 2. A box that grows from the middle of the rectangle to its edges, in
// steps of two columns, pausing min(90 \ cy, 360 \ cx) units a step (6 on
// the full screen), then the whole rectangle.
void revealGrowingBox(DirectVideo& video, const ScreenImage& image, int top, int left, int bottom,
                      int right);

// 3. Eight strips of ten columns widen from their left edges, one column and
// one tick a step (10 steps).
void revealVerticalBlinds(DirectVideo& video, const ScreenImage& image);

// 4. The 2000 cells one by one in a fixed diagonal pattern of four passes.
// No pacing.
void revealDissolve(DirectVideo& video, const ScreenImage& image);

// 5. Five bands of five rows grow down from their top rows, one row and two
// ticks a step (5 steps).
void revealHorizontalBlinds(DirectVideo& video, const ScreenImage& image);

// 6. A line from the middle sweeps clockwise once from 12 o'clock, in seven
// stages. No pacing.
void revealClockWipe(DirectVideo& video, const ScreenImage& image);

// 7. The image enters from the right, two columns a step, pushing the old
// screen left one column a step (39 steps). No pacing.
void slideInFromRight(DirectVideo& video, const ScreenImage& image);

// 8. The new image is uncovered in place from the right edge while the old
// screen next to the edge rolls up towards the left (79 steps, 9 units
// each).
void rollFromRight(DirectVideo& video, const ScreenImage& oldImage, const ScreenImage& newImage);

// 9. The image enters from the left, two columns a step, pushing the old
// screen right one column a step (40 steps). No pacing.
void slideInFromLeft(DirectVideo& video, const ScreenImage& image);

// 10. The image rises from the bottom edge one row a tick, pushing the old
// screen up and off the top (24 steps, then the whole image).
void slideInFromBottom(DirectVideo& video, const ScreenImage& image);

// 11. The image slides in from the left over the old screen, two columns
// and 10 units a step (40 steps).
void slideOverFromLeft(DirectVideo& video, const ScreenImage& image);

// 12. The old screen splits between columns 40 and 41 and its halves slide
// out to the sides, uncovering the new image in place; the pauses shrink
// from 40 units to 2 (39 steps, 819 units, then the whole image).
void openDoors(DirectVideo& video, const ScreenImage& oldImage, const ScreenImage& newImage);

// One block of the spiral (effect 1): the radius it was placed with and the
// rectangle revealed, already clamped to the screen.
struct SpiralBlock {
  int angle;   // degrees, 0..360 within its turn
  int radius;  // r; the vertical radius is nearest(r * 0.3125)
  int top, left, bottom, right;
};

// The blocks of effect 1 in drawing order (182 of them).
std::vector<SpiralBlock> spiralBlocks();

}  // namespace talvenik::display
