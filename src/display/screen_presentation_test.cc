/*
 * Checks the screen transitions against a simulated console by recording the 4000 visible bytes at
 * each present. A test puts up the old image, runs an effect, then compares the recorded frames,
 * the final screen and the virtual time slept with what it works out itself. The two pattern
 * images use lower-case and upper-case letters, so a cell shows which image it came from.
 */
#include "display/screen_presentation.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "display/screen_effects.h"
#include "display/test_images.h"
#include "platform/simulated_platform.h"

namespace talvenik::display {
namespace {

using Frame = std::vector<uint8_t>;

Frame framed(const ScreenImage& image) {
  return Frame(image.bytes.begin(), image.bytes.begin() + 4000);
}

class ScreenPresentationTest : public ::testing::Test {
 protected:
  ScreenPresentationTest() {
    // Runs on every present, so frames_ also picks up the drawing of a starting image; show()
    // clears it for that reason.
    host_.simulatedConsole().onPresent([this](const platform::VideoMemory& v) {
      frames_.emplace_back(v.bytes(), v.bytes() + 4000);
    });
  }
  void show(const ScreenImage& image) {
    video_.putBlock(1, 1, 25, 80, 80, image.bytes.data());
    frames_.clear();
  }
  Frame screen() {
    const uint8_t* bytes = host_.simulatedConsole().video().bytes();
    return Frame(bytes, bytes + 4000);
  }

  // Must stay ahead of video_, which is constructed from it: members are initialised in the order
  // they are declared.
  platform::SimulatedPlatform host_;
  DirectVideo video_{host_};
  ScreenImage old_ = patternImage('a');
  ScreenImage new_ = patternImage('A');
  std::vector<Frame> frames_;
};

TEST_F(ScreenPresentationTest, EffectNumbersSelectTheirRoutines) {
  using Routine = std::function<void(DirectVideo&, const ScreenImage&, const ScreenImage&)>;
  const Routine routines[] = {
      [](auto& v, auto&, auto& n) { revealSpiral(v, n); },
      [](auto& v, auto&, auto& n) { revealGrowingBox(v, n, 1, 1, 25, 80); },
      [](auto& v, auto&, auto& n) { revealVerticalBlinds(v, n); },
      [](auto& v, auto&, auto& n) { revealDissolve(v, n); },
      [](auto& v, auto&, auto& n) { revealHorizontalBlinds(v, n); },
      [](auto& v, auto&, auto& n) { revealClockWipe(v, n); },
      [](auto& v, auto&, auto& n) { slideInFromRight(v, n); },
      [](auto& v, auto& o, auto& n) { rollFromRight(v, o, n); },
      [](auto& v, auto&, auto& n) { slideInFromLeft(v, n); },
      [](auto& v, auto&, auto& n) { slideInFromBottom(v, n); },
      [](auto& v, auto&, auto& n) { slideOverFromLeft(v, n); },
      [](auto& v, auto& o, auto& n) { openDoors(v, o, n); },
  };
  // Each effect runs twice from the same old screen, once directly and once by number, and must
  // give the same frames in the same order. The prompt is off because its line would change the
  // screen compared at the end.
  for (int effect = 1; effect <= 12; ++effect) {
    show(old_);
    routines[effect - 1](video_, old_, new_);
    const std::vector<Frame> direct = frames_;
    show(old_);
    showScreen(video_, old_, new_, effect, 0);
    EXPECT_TRUE(direct == frames_) << "effect " << effect;
    EXPECT_EQ(framed(new_), screen()) << "effect " << effect;
  }
}

TEST_F(ScreenPresentationTest, PromptLineFollowsAndNoKeyIsTaken) {
  const std::string prompt =
      std::string(27, ' ') + "Press any key to continue." + std::string(27, ' ');
  ASSERT_EQ(80u, prompt.size());
  host_.simulatedConsole().pushText("x");
  // 0 and 13 lie just outside the effect numbers 1 to 12, so the old image stays under the prompt,
  // while 5 replaces it. The prompt argument of -1 shows that any non-zero value counts as true.
  for (int effect : {0, 13, 5}) {
    show(old_);
    showScreen(video_, old_, new_, effect, -1);
    Frame expected = effect == 5 ? framed(new_) : framed(old_);
    for (int c = 0; c < 80; ++c) {
      expected[(24 * 80 + c) * 2] = static_cast<uint8_t>(prompt[c]);
      expected[(24 * 80 + c) * 2 + 1] = 0x04;
    }
    EXPECT_EQ(expected, screen()) << "effect " << effect;
  }
  show(old_);
  showScreen(video_, old_, new_, 13, 0);
  EXPECT_EQ(framed(old_), screen());
  EXPECT_TRUE(frames_.empty());
  // The key pushed at the start is still waiting, so none of the calls above consumed it.
  EXPECT_TRUE(host_.simulatedConsole().hasKey());
}

TEST_F(ScreenPresentationTest, CloseDoorsSlidesTheHalvesInStepByStep) {
  show(old_);
  std::vector<platform::Micros> pausesBefore;  // virtual time slept when each step is seen
  host_.simulatedConsole().onPresent([&](const platform::VideoMemory& v) {
    frames_.emplace_back(v.bytes(), v.bytes() + 4000);
    pausesBefore.push_back(host_.sleptMicros());
  });
  closeDoors(video_, new_);
  // 39 steps and the final copy of the whole image.
  ASSERT_EQ(40u, frames_.size());
  for (int i = 1; i <= 39; ++i) {
    const Frame& f = frames_[i - 1];
    for (int row = 1; row <= 25; ++row) {
      for (int c = 1; c <= 80; ++c) {
        // At step 3, screen columns 1 to 3 show image columns 38 to 40, columns 78 to 80 show 41
        // to 43, and the columns between still show the old image.
        const uint8_t* from = c <= i        ? new_.cell(row, 41 - i + c - 1)
                              : c >= 81 - i ? new_.cell(row, 41 + c - (81 - i))
                                            : old_.cell(row, c);
        const int at = ((row - 1) * 80 + c - 1) * 2;
        ASSERT_EQ(from[0], f[at]) << "step " << i << " at " << row << "," << c;
        ASSERT_EQ(from[1], f[at + 1]);
      }
    }
    // Each step is seen before its pause of i units.
    const platform::Micros units = i * (i - 1) / 2;
    // Before step 4 the pauses add up to 1 + 2 + 3 = 6 units, or 4 * 3 / 2. A unit is 54925/44
    // microseconds, about 1248, and the tolerance grows by one microsecond a step to absorb
    // rounding.
    EXPECT_NEAR(double(units * 54925 / 44), double(pausesBefore[i - 1]), i);
  }
  EXPECT_EQ(framed(new_), screen());
  EXPECT_NEAR(780.0 * 54925 / 44, double(host_.sleptMicros()), 39.0);
}

// A goOn that says no cuts the doors short: no more steps or pauses, the
// whole image at once.
TEST_F(ScreenPresentationTest, DoorsCutShortShowTheWholeImageAtOnce) {
  int asked = 0;
  // Answers yes five times and no at the sixth question, so the pauses are 1 + 2 + 3 + 4 + 5 = 15
  // units.
  closeDoors(video_, new_, [&asked] { return ++asked <= 5; });
  EXPECT_EQ(6, asked);
  EXPECT_EQ(framed(new_), screen());
  EXPECT_NEAR(15.0 * 54925 / 44, double(host_.sleptMicros()), 5.0);  // steps 1 to 5
}

}  // namespace
}  // namespace talvenik::display
