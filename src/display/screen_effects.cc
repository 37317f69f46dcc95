/*
 * Draws the transition effects by copying pieces of an 80-column image to the screen through
 * DirectVideo. Most pieces go through reveal, which keeps the image in place, or copyColumns,
 * which shifts it sideways. Effects that push the old screen scroll first and then draw the new
 * columns or rows over the freed cells. A Batch turns the pieces of a step into one present, and a
 * pause inside it shows what is pending. Effects whose steps do not reach every cell end with a
 * copy of the whole image or rectangle; the others rely on their loop bounds to cover the screen.
 */
#include "display/screen_effects.h"

#include <cmath>

#include "display/rounding.h"

namespace talvenik::display {

namespace {

using Batch = DirectVideo::PresentBatch;

int floorOf(double z) { return static_cast<int>(std::floor(z)); }

// The single-precision constants of the drawing rules, kept as binary32
// values on purpose: 0.030555556f lies just above 11/360.
constexpr float kDegreesToRadians = 0.017453112f;
constexpr float kRadiusPerDegree = 0.030555556f;

// The rectangle of the image shown at the same place on the screen.
void reveal(DirectVideo& video, const ScreenImage& image, int top, int left, int bottom,
            int right) {
  // The source pointer is the cell for the corner and 80 is the width of the image, so a narrow
  // rectangle still steps one full image row at a time.
  video.putBlock(top, left, bottom, right, 80, image.cell(top, left));
}

// Image columns from..(from + to2 - to) shown at screen columns to..to2, all rows.
void copyColumns(DirectVideo& video, const ScreenImage& image, int from, int to, int to2) {
  // The source columns must end at 80 or before; beyond that the copy would run on into the next
  // image row.
  video.putBlock(1, to, 25, to2, 80, image.cell(1, from));
}

void revealAll(DirectVideo& video, const ScreenImage& image) { reveal(video, image, 1, 1, 25, 80); }

}  // namespace

// Each turn starts at the radius where the last one ended and uses a finer angle step (21, 17, 13,
// 9, 5), so blocks stay close as the circle widens. The radii at the ends of the turns are 14, 25,
// 36, 47 and 58, and 58 ends the loop.
std::vector<SpiralBlock> spiralBlocks() {
  std::vector<SpiralBlock> blocks;
  int step = 21;
  int r0 = 3;
  do {
    int r = r0;
    for (int a = 0; a <= 360; a += step) {
      const auto t = static_cast<float>(a * static_cast<double>(kDegreesToRadians));
      // In the fifth turn r0 is 47; at 180 degrees an exact 52.5 would round to 52, but the
      // constant lies just above 11/360 and gives 53.
      r = nearest(a * static_cast<double>(kRadiusPerDegree) + r0);
      const int q = nearest(r * 0.3125);
      const int row = nearest(q * std::cos(static_cast<double>(t)) + 10);
      const int column = nearest(r * std::sin(static_cast<double>(t)) + 39);
      // Both corners are clamped separately, so a block beyond an edge shrinks onto it and top
      // stays <= bottom: rows -3 to 1 become row 1 alone.
      blocks.push_back({a, r, DirectVideo::clampInt(row, 1, 25),
                        DirectVideo::clampInt(column, 1, 80), DirectVideo::clampInt(row + 4, 1, 25),
                        DirectVideo::clampInt(column + 10, 1, 80)});
    }
    r0 = r;
    step -= 4;
  } while (r0 < 50);
  return blocks;
}

// No full copy follows, so the blocks themselves must cover all 2000 cells; other steps or
// constants could leave old cells behind.
void revealSpiral(DirectVideo& video, const ScreenImage& image) {
  for (const SpiralBlock& b : spiralBlocks())
    reveal(video, image, b.top, b.left, b.bottom, b.right);
}

void revealGrowingBox(DirectVideo& video, const ScreenImage& image, int top, int left, int bottom,
                      int right) {
  video.ensureDelayCalibration();
  const int cy = (top + bottom) / 2;
  const int cx = (left + right) / 2;
  const int pause = DirectVideo::minInt(90 / cy, 360 / cx);
  // On the full screen e runs from 40 down to 2, and the last box ends at column 78.
  for (int e = cx; e >= left; e -= 2) {
    // The box's rows are kept inside the rectangle: for one that lies low on
    // the screen the proportional height would reach past its edges.
    const int y = DirectVideo::maxInt((e * cy) / cx, top);
    reveal(video, image, y, e, DirectVideo::minInt(2 * cy - y, bottom), 2 * cx - e);
    video.delayUnits(pause);
  }
  // Columns skipped by the step of two, or by the rounding of the centre, are filled here.
  reveal(video, image, top, left, bottom, right);
}

void revealVerticalBlinds(DirectVideo& video, const ScreenImage& image) {
  for (int i = 0; i <= 9; ++i) {
    Batch batch(video);
    for (int b = 1; b <= 71; b += 10) reveal(video, image, 1, b, 25, b + i);
    // The wait presents the pending strips before it sleeps, so the end of the batch has nothing
    // left to present.
    video.waitTicks(1);
  }
}

void revealDissolve(DirectVideo& video, const ScreenImage& image) {
  for (int i = 3; i >= 0; --i) {
    for (int r0 = 1; r0 <= 25; r0 += 4) {
      for (int j = 3; j >= 0; --j) {
        const int row = r0 + j;
        if (row > 25) continue;
        // One row of a pass is one step on the screen.
        Batch batch(video);
        for (int c0 = 1; c0 <= 77; c0 += 4) {
          int column = c0 + i + j;
          // 80 is a multiple of 4, so wrapping keeps the column in its pass and no cell is drawn
          // twice: 77 + 3 + 3 = 83 becomes 3.
          if (column > 80) column -= 80;
          reveal(video, image, row, column, row, column);
        }
      }
    }
  }
}

void revealHorizontalBlinds(DirectVideo& video, const ScreenImage& image) {
  for (int i = 0; i <= 4; ++i) {
    Batch batch(video);
    for (int b = 1; b <= 21; b += 5) reveal(video, image, b, 1, b + i, 80);
    video.waitTicks(2);
  }
}

void revealClockWipe(DirectVideo& video, const ScreenImage& image) {
  // Each position of the line's end point is one step on the screen.
  for (int a = 40; a <= 80; a += 8) {  // top edge, right half
    Batch batch(video);
    const float k = static_cast<float>(a - 40) / 12.0f;
    for (int r = 1; r <= 12; ++r) {
      reveal(video, image, r, 40, r, floorOf((13 - r) * static_cast<double>(k)) + 40);
    }
  }
  for (int m = 2; m <= 12; ++m) {  // right edge, upper half
    Batch batch(video);
    const float k = 40.0f / static_cast<float>(13 - m);
    for (int r = m; r <= 12; ++r) {
      const int c = DirectVideo::minInt(floorOf((13 - r) * static_cast<double>(k)) + 40, 80);
      // Starting at row 1 also fills the cells above the line, such as row 1, column 80, which the
      // first stage leaves out.
      reveal(video, image, 1, 40, r, c);
    }
  }
  for (int m = 13; m <= 25; ++m) {  // right edge, lower half
    Batch batch(video);
    const float k = 40.0f / static_cast<float>(m - 12);
    for (int r = 13; r <= m; ++r) {
      const int c = DirectVideo::minInt(floorOf((r - 12) * static_cast<double>(k)) + 40, 80);
      reveal(video, image, r, c, r, 80);
    }
  }
  // The slope turns negative left of column 39; at a = 1 row 25 is revealed from column 1.
  for (int a = 73; a >= 1; a -= 8) {  // bottom edge, right to left
    Batch batch(video);
    const float k = static_cast<float>(a - 39) / 13.0f;
    for (int r = 13; r <= 25; ++r) {
      reveal(video, image, r, floorOf((r - 12) * static_cast<double>(k)) + 39, r, 80);
    }
  }
  for (int m = 24; m >= 13; --m) {  // left edge, lower half, upwards
    Batch batch(video);
    const float k = 39.0f / static_cast<float>(m - 12);
    for (int r = 13; r <= m; ++r) {
      // The bound is needed when the line reaches the edge: for m = 24, r = 24 the column is 39 -
      // 39 = 0.
      const int c = DirectVideo::maxInt(39 - floorOf((r - 12) * static_cast<double>(k)), 1);
      reveal(video, image, r, c, r, 39);
    }
  }
  for (int m = 12; m >= 1; --m) {  // left edge, upper half, upwards
    Batch batch(video);
    const float k = 39.0f / static_cast<float>(m - 13);
    for (int r = 12; r >= m; --r) {
      const int c = DirectVideo::maxInt(39 - floorOf((r - 13) * static_cast<double>(k)), 1);
      reveal(video, image, r, 1, r, c);
    }
  }
  for (int a = 8; a <= 40; a += 8) {  // top edge, left half
    Batch batch(video);
    const float k = static_cast<float>(39 - a) / 12.0f;
    for (int r = 1; r <= 12; ++r) {
      reveal(video, image, r, 1, r, 39 - floorOf((13 - r) * static_cast<double>(k)));
    }
  }
}

void slideInFromRight(DirectVideo& video, const ScreenImage& image) {
  for (int c = 77; c >= 1; c -= 2) {
    Batch batch(video);
    // The scroll must come before the copy, which covers the blank column freed at c + 2.
    video.scrollBlockLeft(1, 1, 25, c + 2, 1, 0);
    copyColumns(video, image, 1, c, 80);
  }
}

void rollFromRight(DirectVideo& video, const ScreenImage& oldImage, const ScreenImage& newImage) {
  video.ensureDelayCalibration();
  for (int c = 79; c >= 1; --c) {
    Batch batch(video);
    const int w = DirectVideo::clampInt(81 - c, 1, 10);
    copyColumns(video, oldImage, c + 1, c, c);
    video.delayUnits(9);
    // A scroll by two needs more than two columns, so it is skipped at c = 2 and 1. It frees
    // columns c - 1 and c; the new image covers only c, and the next step draws over the other.
    if (c > 2) video.scrollBlockLeft(1, DirectVideo::maxInt(1, c - w), 25, c, 2, 0);
    copyColumns(video, newImage, c, c, c + 1);
  }
}

void slideInFromLeft(DirectVideo& video, const ScreenImage& image) {
  for (int c = 2; c <= 80; c += 2) {
    Batch batch(video);
    video.scrollBlockRight(1, c - 1, 25, 80, 1, 0);
    copyColumns(video, image, 81 - c, 1, c);
  }
}

void slideInFromBottom(DirectVideo& video, const ScreenImage& image) {
  // The loop stops at row 2 because a scroll by one needs at least two rows; the image then still
  // sits one row low.
  for (int r = 25; r >= 2; --r) {
    Batch batch(video);
    video.scrollBlockUp(1, 1, r, 80, 1, 0);
    video.putBlock(r, 1, 25, 80, 80, image.cell(1, 1));
    video.waitTicks(1);
  }
  revealAll(video, image);
}

void slideOverFromLeft(DirectVideo& video, const ScreenImage& image) {
  video.ensureDelayCalibration();
  for (int c = 2; c <= 80; c += 2) {
    copyColumns(video, image, 81 - c, 1, c);
    video.delayUnits(10);
  }
}

void openDoors(DirectVideo& video, const ScreenImage& oldImage, const ScreenImage& newImage) {
  video.ensureDelayCalibration();
  for (int h = 40; h >= 2; --h) {
    video.delayUnits(h);
    Batch batch(video);
    // Both halves are taken from oldImage and not from the screen, so the steps do not build on
    // each other.
    copyColumns(video, oldImage, 42 - h, 1, h - 1);
    copyColumns(video, oldImage, 41, 82 - h, 80);
    reveal(video, newImage, 1, h, 25, 81 - h);
  }
  revealAll(video, newImage);
}

}  // namespace talvenik::display
