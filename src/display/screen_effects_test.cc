/*
 * Runs the transition effects on a simulated platform and checks what they present and how long
 * they sleep. The fixture records a copy of the screen at each present. A test first calls show,
 * which puts up a starting image and empties the record, then runs an effect and compares the
 * recorded frames, or the final video memory, with the images. The table of effects gives the
 * expected presents and pauses for the tests that go through all twelve; the other tests look at
 * single frames of one effect. Checks on changed cells need the starting image and the new one to
 * differ in every cell they expect.
 */
#include "display/screen_effects.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "display/test_images.h"
#include "platform/simulated_platform.h"

namespace talvenik::display {
namespace {

using Frame = std::vector<uint8_t>;  // the 4000 bytes of one presented screen

// Rows and columns count from 1 and a cell takes two bytes, so row 2, column 1 is at byte 160.
uint8_t characterAt(const Frame& frame, int row, int column) {
  return frame[((row - 1) * 80 + column - 1) * 2];
}

uint8_t characterAt(const ScreenImage& image, int row, int column) {
  return *image.cell(row, column);
}

// True when every cell of screen columns from..to shows the image's columns
// starting at imageFrom.
bool columnsShow(const Frame& frame, int from, int to, const ScreenImage& image, int imageFrom) {
  for (int row = 1; row <= 25; ++row) {
    for (int c = from; c <= to; ++c) {
      // The image column moves along with the screen column, so one call can check a shifted
      // picture: from = 1 and imageFrom = 2 expects the image one column to the left.
      const uint8_t* cell = image.cell(row, imageFrom + c - from);
      const int at = ((row - 1) * 80 + c - 1) * 2;
      if (frame[at] != cell[0] || frame[at + 1] != cell[1]) return false;
    }
  }
  return true;
}

// The cells that differ between two frames, as cell numbers.
std::vector<int> changedCells(const Frame& before, const Frame& after) {
  // Numbers run from 0 at the top left, row by row, and come out ascending; expected lists must be
  // built in the same order to compare equal.
  std::vector<int> cells;
  for (int i = 0; i < 2000; ++i) {
    if (before[i * 2] != after[i * 2] || before[i * 2 + 1] != after[i * 2 + 1]) cells.push_back(i);
  }
  return cells;
}

// Gives each test its own host, screen and images. host_ must stay declared before video_, which
// is constructed from it.
class ScreenEffectsTest : public ::testing::Test {
 protected:
  ScreenEffectsTest() {
    host_.simulatedConsole().onPresent([this](const platform::VideoMemory& v) {
      // The bytes are copied because the video memory goes on changing after the present.
      frames_.emplace_back(v.bytes(), v.bytes() + 4000);
    });
  }

  void show(const ScreenImage& image) {
    video_.putBlock(1, 1, 25, 80, 80, image.bytes.data());
    // Putting up the starting image presents too, so the record is emptied afterwards and the
    // counts cover the effect alone.
    frames_.clear();
    start_ = screen();
  }
  // Reads the video memory itself and not the last recorded frame, so it also shows cells that
  // were drawn but not presented.
  Frame screen() {
    const uint8_t* bytes = host_.simulatedConsole().video().bytes();
    return Frame(bytes, bytes + 4000);
  }
  bool screenShows(const ScreenImage& image) {
    return screen() == Frame(image.bytes.begin(), image.bytes.begin() + 4000);
  }

  platform::SimulatedPlatform host_;
  DirectVideo video_{host_};
  ScreenImage old_ = patternImage('a');
  ScreenImage new_ = patternImage('A');
  ScreenImage other_ = patternImage('0');
  Frame start_;
  std::vector<Frame> frames_;
};

// What one effect is expected to do. The pacing test looks at units first, then at ticks, and
// expects no sleep at all when neither is above 0.
struct Effect {
  const char* name;
  std::function<void(DirectVideo&, const ScreenImage& oldImage, const ScreenImage& newImage)> run;
  int units;   // delay units in all, -1 for none
  int ticks;   // clock ticks waited in all
  int frames;  // presents: one a step, and one more before each pause inside a step
};

// Delay units as DirectVideo sleeps them, one call at a time.
platform::Micros unitMicros(int count) { return platform::Micros{count} * 1000 * 54925 / 44000; }

// The lambdas give effects with different parameters one signature. The totals follow from the
// loops: the growing box has 20 boxes of 6 units and a closing copy, hence 21 presents; the roll
// presents once before its pause and once at the end of each of 79 steps; the doors wait 40 + 39 +
// ... + 2 = 819 units.
const std::vector<Effect>& allEffects() {
  static const std::vector<Effect> effects = {
      {"revealSpiral", [](auto& v, auto&, auto& n) { revealSpiral(v, n); }, -1, 0, 182},
      {"revealGrowingBox", [](auto& v, auto&, auto& n) { revealGrowingBox(v, n, 1, 1, 25, 80); },
       20 * 6, 0, 21},
      {"revealVerticalBlinds", [](auto& v, auto&, auto& n) { revealVerticalBlinds(v, n); }, -1, 10,
       10},
      {"revealDissolve", [](auto& v, auto&, auto& n) { revealDissolve(v, n); }, -1, 0, 100},
      {"revealHorizontalBlinds", [](auto& v, auto&, auto& n) { revealHorizontalBlinds(v, n); }, -1,
       10, 5},
      {"revealClockWipe", [](auto& v, auto&, auto& n) { revealClockWipe(v, n); }, -1, 0, 69},
      {"slideInFromRight", [](auto& v, auto&, auto& n) { slideInFromRight(v, n); }, -1, 0, 39},
      {"rollFromRight", [](auto& v, auto& o, auto& n) { rollFromRight(v, o, n); }, 79 * 9, 0,
       2 * 79},
      {"slideInFromLeft", [](auto& v, auto&, auto& n) { slideInFromLeft(v, n); }, -1, 0, 40},
      {"slideInFromBottom", [](auto& v, auto&, auto& n) { slideInFromBottom(v, n); }, -1, 24, 25},
      {"slideOverFromLeft", [](auto& v, auto&, auto& n) { slideOverFromLeft(v, n); }, 40 * 10, 0,
       40},
      {"openDoors", [](auto& v, auto& o, auto& n) { openDoors(v, o, n); }, 819, 0, 40},
  };
  return effects;
}

TEST_F(ScreenEffectsTest, EveryEffectEndsWithTheNewImageFromAnyScreen) {
  for (const Effect& effect : allEffects()) {
    // The effect is always handed old_ as the old image, so the run that starts from other_ shows
    // that the result does not depend on what the screen held.
    for (const ScreenImage* before : {&old_, &other_}) {
      show(*before);
      effect.run(video_, old_, new_);
      EXPECT_TRUE(screenShows(new_)) << effect.name << " from " << char(*before->cell(1, 1));
      EXPECT_EQ(size_t(effect.frames), frames_.size()) << effect.name;
    }
  }
}

TEST_F(ScreenEffectsTest, PacingIsInUnitsOrTicksAsTheEffectDefines) {
  for (const Effect& effect : allEffects()) {
    DirectVideo video(host_);  // a fresh calibration each time
    show(old_);
    // The slept time adds up over all effects on this host, so only the difference belongs to this
    // one.
    const platform::Micros before = host_.sleptMicros();
    effect.run(video, old_, new_);
    const platform::Micros slept = host_.sleptMicros() - before;
    // The roll has the most pauses, 79, and each loses less than one microsecond to rounding, so
    // 80 is enough for the tolerance.
    if (effect.units > 0) {
      // Each pause rounds down to whole microseconds by itself.
      EXPECT_NEAR(double(unitMicros(effect.units)), double(slept), 80.0) << effect.name;
      // A new DirectVideo starts with calibration 0, for which delays return at once; the value
      // shows that the effect calibrated itself.
      EXPECT_EQ(DirectVideo::calibrateDelay(), video.delayCalibration()) << effect.name;
    } else if (effect.ticks > 0) {
      // The first tick change may come at once, so n ticks are sure to last only longer than n - 1
      // periods.
      EXPECT_GT(slept, (effect.ticks - 1) * platform::kTickMicros) << effect.name;
      EXPECT_LE(slept, effect.ticks * (platform::kTickMicros + 1)) << effect.name;
    } else {
      EXPECT_EQ(0, slept) << effect.name;
    }
  }
}

TEST(SpiralBlocks, FollowTheSinglePrecisionRules) {
  const std::vector<SpiralBlock> blocks = spiralBlocks();
  ASSERT_EQ(182u, blocks.size());
  std::vector<int> turnSizes;
  for (const SpiralBlock& b : blocks) {
    // Angle 0 opens a turn. The very first block has it, so the list is not empty when back() is
    // used.
    if (b.angle == 0) turnSizes.push_back(0);
    ++turnSizes.back();
  }
  // A turn has one block more than its step fits into 360: 360 / 21 gives 17, hence 18 blocks.
  EXPECT_EQ((std::vector<int>{18, 22, 28, 41, 73}), turnSizes);

  const struct {
    int index, angle, radius, top, left, bottom, right;
  } cases[] = {
      {0, 0, 3, 11, 39, 15, 49},     // the first block, below the reference point
      {2, 42, 4, 11, 42, 15, 52},    // the third
      {8, 168, 8, 8, 41, 12, 51},    // q = nearest(2.5) = 2
      {82, 126, 40, 3, 71, 7, 80},   // q = nearest(12.5) = 12; clamped at the right
      {88, 180, 42, 1, 39, 1, 49},   // 180 x 0.030555556 is above 5.5; squeezed at the top
      {145, 180, 53, 1, 39, 1, 49},  // the same in the fifth turn
  };
  // An index is the size of the earlier turns plus the place in its own: 82 is 18 + 22 + 28 = 68
  // plus 14, and 14 steps of 9 degrees make 126.
  for (const auto& c : cases) {
    const SpiralBlock& b = blocks[c.index];
    EXPECT_EQ(c.angle, b.angle) << c.index;
    EXPECT_EQ(c.radius, b.radius) << c.index;
    EXPECT_EQ(c.top, b.top) << c.index;
    EXPECT_EQ(c.left, b.left) << c.index;
    EXPECT_EQ(c.bottom, b.bottom) << c.index;
    EXPECT_EQ(c.right, b.right) << c.index;
  }
  // The fifth turn starts at radius 47 and grows by 11 over 360 degrees.
  EXPECT_EQ(58, blocks.back().radius);
}

TEST_F(ScreenEffectsTest, SpiralDrawsOneBlockAFrame) {
  show(old_);
  revealSpiral(video_, new_);
  ASSERT_EQ(182u, frames_.size());
  std::vector<int> first;
  for (int r = 11; r <= 15; ++r) {
    for (int c = 39; c <= 49; ++c) first.push_back((r - 1) * 80 + c - 1);
  }
  EXPECT_EQ(first, changedCells(start_, frames_[0]));
  // The third block overlaps the first two, so fewer than 55 cells change here; the test only asks
  // that none lies outside the block.
  for (int cell : changedCells(frames_[1], frames_[2])) {
    EXPECT_GE(cell / 80 + 1, 11);
    EXPECT_LE(cell / 80 + 1, 15);
    EXPECT_GE(cell % 80 + 1, 42);
    EXPECT_LE(cell % 80 + 1, 52);
  }
  for (int r = 11; r <= 15; ++r) {
    for (int c = 42; c <= 52; ++c)
      EXPECT_EQ(characterAt(new_, r, c), characterAt(frames_[2], r, c));
    // Column 53 is just right of the block and no earlier block reached it, so it must still be
    // old.
    EXPECT_EQ(characterAt(old_, r, 53), characterAt(frames_[2], r, 53));
  }
}

TEST_F(ScreenEffectsTest, GrowingBoxStartsFromTheMiddleOfItsRectangle) {
  show(old_);
  revealGrowingBox(video_, new_, 1, 1, 25, 80);
  ASSERT_EQ(21u, frames_.size());
  // The centre is row (1 + 25) / 2 = 13 and column (1 + 80) / 2 = 40, and the first box is that
  // one cell.
  EXPECT_EQ(std::vector<int>{12 * 80 + 39}, changedCells(start_, frames_[0]));
  // The twentieth box: rows 1-25, columns 2-78; the final copy adds 1, 79, 80.
  EXPECT_TRUE(columnsShow(frames_[19], 2, 78, new_, 2));
  EXPECT_TRUE(columnsShow(frames_[19], 1, 1, old_, 1));
  EXPECT_TRUE(columnsShow(frames_[19], 79, 80, old_, 79));

  DirectVideo fresh(host_);
  show(old_);
  const platform::Micros before = host_.sleptMicros();
  revealGrowingBox(fresh, new_, 5, 21, 15, 60);
  // Here the centre is row 10, column 40, so the pause is min(90 / 10, 360 / 40) = 9 units, and e
  // runs from 40 to 22 in 10 steps.
  EXPECT_NEAR(double(10 * unitMicros(9)), double(host_.sleptMicros() - before), 10.0);
  EXPECT_EQ(std::vector<int>{9 * 80 + 39}, changedCells(start_, frames_[0]));
  for (int cell : changedCells(start_, screen())) {
    EXPECT_GE(cell / 80 + 1, 5);
    EXPECT_LE(cell / 80 + 1, 15);
    EXPECT_GE(cell % 80 + 1, 21);
    EXPECT_LE(cell % 80 + 1, 60);
  }
  // With the bounds checked above, this count means that the whole rectangle of 11 rows and 40
  // columns was replaced.
  EXPECT_EQ(11u * 40, changedCells(start_, screen()).size());
}

TEST_F(ScreenEffectsTest, GrowingBoxLowOnTheScreenStaysInside) {
  show(old_);
  revealGrowingBox(video_, new_, 20, 1, 25, 80);
  // The centre row is 22, so at e = 2 the unbounded top would be 2 * 22 / 40 = row 1, far above
  // the rectangle.
  for (int cell : changedCells(start_, screen())) EXPECT_GE(cell / 80 + 1, 20);
  EXPECT_EQ(6u * 80, changedCells(start_, screen()).size());
}

TEST_F(ScreenEffectsTest, DissolveDrawsEachCellOnceInItsPattern) {
  show(old_);
  revealDissolve(video_, new_);
  ASSERT_EQ(100u, frames_.size());  // one frame a row of a pass
  Frame previous = start_;
  size_t changed = 0;
  for (const Frame& frame : frames_) {
    changed += changedCells(previous, frame).size();
    previous = frame;
  }
  // A cell changes only when it turns from old to new, so a total of 2000 means that each cell was
  // reached.
  EXPECT_EQ(2000u, changed);
  // First pass, first group: rows 4, 3, 2, 1.
  std::vector<int> row2, row1;
  for (int c = 5; c <= 77; c += 4) row2.push_back(80 + c - 1);
  // The wrapped cell is drawn last but goes to the front, since changedCells lists cells by
  // number.
  row2.insert(row2.begin(), 80);  // column 1 (81 less 80)
  for (int c = 4; c <= 80; c += 4) row1.push_back(c - 1);
  EXPECT_EQ(row2, changedCells(frames_[1], frames_[2]));
  EXPECT_EQ(row1, changedCells(frames_[2], frames_[3]));
}

TEST_F(ScreenEffectsTest, ClockWipeKeepsSinglePrecisionShortfalls) {
  show(old_);
  revealClockWipe(video_, new_);
  ASSERT_EQ(69u, frames_.size());  // one frame for each place of the line's end
  // End of the first stage (a = 80): 12 x (40/12 in single precision) falls
  // just short of 40, so row 1 reaches column 79 only.
  EXPECT_EQ(characterAt(new_, 1, 79), characterAt(frames_[5], 1, 79));
  // Frame 5 is the sixth and last of the first stage; the second stage fills this cell later.
  EXPECT_EQ(characterAt(old_, 1, 80), characterAt(frames_[5], 1, 80));
}

TEST_F(ScreenEffectsTest, RollFromRightLeavesAColumnOfSpacesAtTheEdge) {
  show(old_);
  rollFromRight(video_, old_, new_);
  // The step with c = 60 is the first to show new-image column 60.
  const Frame* step60 = nullptr;
  // The last frame is left out because it shows the whole new image, column 1 included.
  for (size_t i = 0; i + 1 < frames_.size(); ++i) {
    EXPECT_FALSE(columnsShow(frames_[i], 1, 1, new_, 1)) << "column 1 before the last step";
    if (!step60 && columnsShow(frames_[i], 60, 60, new_, 60)) step60 = &frames_[i];
  }
  ASSERT_NE(nullptr, step60);
  EXPECT_TRUE(columnsShow(*step60, 60, 80, new_, 60));
  // The step scrolls by two columns and frees 59 and 60, but the new image covers only 60 and 61.
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(' ', characterAt(*step60, row, 59));
}

TEST_F(ScreenEffectsTest, SlidesFromTheSidesPushTheOldScreenOneColumnAStep) {
  const struct {
    const char* name;
    void (*slide)(DirectVideo&, const ScreenImage&);
    int oldFrom, oldTo, oldShownFrom;  // screen columns of the old image after step 1
    int newFrom, newTo, newShownFrom;  // and of the new image
  } cases[] = {
      {"slideInFromRight", slideInFromRight, 1, 76, 2, 77, 80, 1},
      {"slideInFromLeft", slideInFromLeft, 3, 80, 2, 1, 2, 79},
  };
  // From the right, the scroll brings old columns 2-77 to 1-76 and image columns 1-4 go to 77-80.
  // From the left, old columns 2-79 move to 3-80 and image columns 79-80 go to 1-2.
  for (const auto& c : cases) {
    show(old_);
    c.slide(video_, new_);
    ASSERT_FALSE(frames_.empty()) << c.name;
    EXPECT_TRUE(columnsShow(frames_[0], c.oldFrom, c.oldTo, old_, c.oldShownFrom)) << c.name;
    EXPECT_TRUE(columnsShow(frames_[0], c.newFrom, c.newTo, new_, c.newShownFrom)) << c.name;
  }
}

TEST_F(ScreenEffectsTest, SlideInFromBottomPushesTheOldScreenUp) {
  show(old_);
  slideInFromBottom(video_, new_);
  // 24 steps, each presented by its wait, and the closing copy.
  ASSERT_EQ(25u, frames_.size());
  const Frame& first = frames_[0];
  for (int c = 1; c <= 80; ++c) {
    // The image enters with its top row first, so row 1 shows at the bottom of the screen.
    EXPECT_EQ(characterAt(new_, 1, c), characterAt(first, 25, c));
    for (int row = 1; row <= 24; ++row) {
      ASSERT_EQ(characterAt(old_, row + 1, c), characterAt(first, row, c)) << row << "," << c;
    }
  }
}

TEST_F(ScreenEffectsTest, OpenDoorsFirstStepSplitsTheOldScreen) {
  show(old_);
  const platform::Micros before = host_.sleptMicros();
  bool checked = false;
  host_.simulatedConsole().onPresent([&](const platform::VideoMemory& v) {
    // Only the first present is examined; the later ones show other positions of the doors.
    if (checked) return;
    checked = true;
    // An exact comparison works because a single pause was slept, so it is rounded once, just as
    // in unitMicros.
    EXPECT_EQ(unitMicros(40), host_.sleptMicros() - before) << "the pause comes first";
    const Frame frame(v.bytes(), v.bytes() + 4000);
    EXPECT_TRUE(columnsShow(frame, 1, 39, old_, 2));
    EXPECT_TRUE(columnsShow(frame, 40, 41, new_, 40));
    EXPECT_TRUE(columnsShow(frame, 42, 80, old_, 41));
  });
  openDoors(video_, old_, new_);
  // Without this the test would pass even if the callback never ran.
  EXPECT_TRUE(checked);
  EXPECT_TRUE(screenShows(new_));
}

}  // namespace
}  // namespace talvenik::display
