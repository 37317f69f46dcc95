/*
 * Checks the title animation by recording the screen at each present and taking the recording
 * apart flight by flight. The fixture makes title cells that can be told apart and a plain
 * background, so a frame shows which block is flying and what it covers. The other tests compare
 * two runs with one seed and check the seed taken from the simulated clock.
 */
#include "display/animated_title.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "platform/simulated_platform.h"

namespace talvenik::display {
namespace {

using Frame = std::vector<uint8_t>;

class AnimatedTitleTest : public ::testing::Test {
 protected:
  AnimatedTitleTest() {
    // Letters repeat every 26 cells and attributes every 251, so a pair would repeat only after
    // 6526: no two of the 2000 title cells are alike, and none equals the background's dot.
    for (int i = 0; i < 2000; ++i) {
      title_.bytes[i * 2] = static_cast<uint8_t>('A' + i % 26);
      title_.bytes[i * 2 + 1] = static_cast<uint8_t>(i % 251 + 1);
      host_.simulatedConsole().video().setCell(i, '.', 0x07);
    }
    start_ = screen();
    host_.simulatedConsole().onPresent([this](const platform::VideoMemory& v) {
      frames_.emplace_back(v.bytes(), v.bytes() + 4000);
    });
  }
  Frame screen() {
    const uint8_t* bytes = host_.simulatedConsole().video().bytes();
    return Frame(bytes, bytes + 4000);
  }

  platform::SimulatedPlatform host_;
  DirectVideo video_{host_};
  toolbox::RandomGenerator random_{7};
  ScreenImage title_;
  Frame start_;
  std::vector<Frame> frames_;
};

// Starts as an empty box with its edges beyond the screen, so the first differing cell sets all
// four.
struct Rect {
  int top = 99, left = 99, bottom = 0, right = 0;
  int cells = 0;
};

// The cells that differ between two frames, with their bounding box.
Rect changed(const Frame& before, const Frame& after) {
  Rect r;
  for (int i = 0; i < 2000; ++i) {
    if (before[i * 2] == after[i * 2] && before[i * 2 + 1] == after[i * 2 + 1]) continue;
    const int row = i / 80 + 1, column = i % 80 + 1;
    r.top = std::min(r.top, row);
    r.left = std::min(r.left, column);
    r.bottom = std::max(r.bottom, row);
    r.right = std::max(r.right, column);
    ++r.cells;
  }
  return r;
}

// Frames of a flight as the block's path defines them: every third cell
// along it, from its length down to 0.
int flightFrames(int block) {
  const int dy = 25 - ((block - 1) / 8 * 5 + 1);
  const int dx = 80 - ((block - 1) % 8 * 10 + 1);
  // The landing is not counted. Block 1 has dy 24 and dx 79, a length of 82.6 rounded to 83, and
  // 83 / 3 + 1 = 28 frames; block 40 has 4 and 9, rounded to 10, and 4 frames.
  return static_cast<int>(std::nearbyint(std::sqrt(dx * dx + dy * dy))) / 3 + 1;
}

TEST_F(AnimatedTitleTest, FliesEveryBlockOnceAndRestoresWhatItPasses) {
  animateTitle(video_, random_, 4242, title_);
  EXPECT_EQ(Frame(title_.bytes.begin(), title_.bytes.begin() + 4000), screen());
  ASSERT_EQ(700u, frames_.size());
  EXPECT_EQ(28, flightFrames(1));
  EXPECT_EQ(4, flightFrames(40));

  std::set<int> flown;
  size_t p = 0;
  Frame before = start_;  // the screen as the flight began
  while (p < frames_.size()) {
    // The first frame: the block's top-left cell alone, at row 25, column 80.
    const Frame& first = frames_[p];
    const uint8_t character = first[1999 * 2];
    const int home = (character - 'A');  // cell number mod 26 of the block's corner
    int block = 0;
    for (int k = 1; k <= 40; ++k) {
      // The letter alone can fit several blocks, and the attribute settles it. Block 10 has corner
      // cell 410, so its letter is number 20, U, and its attribute 410 % 251 + 1 = 160.
      const int corner = ((k - 1) / 8 * 5) * 80 + (k - 1) % 8 * 10;
      if (corner % 26 == home && first[1999 * 2 + 1] == title_.bytes[corner * 2 + 1]) block = k;
    }
    ASSERT_NE(0, block) << "frame " << p;
    EXPECT_TRUE(flown.insert(block).second) << "block " << block << " flown twice";
    const Rect single = changed(before, first);
    EXPECT_EQ(1, single.cells) << "block " << block;
    EXPECT_EQ(25, single.top);
    EXPECT_EQ(80, single.left);

    // Every frame shows the block as one whole rectangle over the screen of
    // the flight's start, moving towards home.
    const int frames = flightFrames(block) + 1;
    const int top = (block - 1) / 8 * 5 + 1, left = (block - 1) % 8 * 10 + 1;
    Rect last{26, 81, 0, 0, 0};
    for (int f = 0; f < frames; ++f) {
      ASSERT_LT(p + f, frames_.size());
      // Compared with the flight's start, not with the previous frame, so a trail left unrestored
      // shows up as a box that is not filled or is too large.
      const Rect r = changed(before, frames_[p + f]);
      EXPECT_EQ((r.bottom - r.top + 1) * (r.right - r.left + 1), r.cells)
          << "block " << block << " frame " << f;
      EXPECT_LE(r.top, last.top);
      EXPECT_LE(r.left, last.left);
      EXPECT_LE(r.bottom - r.top, 4);
      EXPECT_LE(r.right - r.left, 9);
      last = r;
    }
    EXPECT_EQ(top, last.top);
    EXPECT_EQ(left, last.left);
    EXPECT_EQ(50, last.cells) << "landed whole";
    p += frames;
    before = frames_[p - 1];
  }
  EXPECT_EQ(40u, flown.size());
}

TEST_F(AnimatedTitleTest, ReseedsTheGenerator) {
  animateTitle(video_, random_, 99, title_);
  const std::vector<Frame> first = frames_;
  const float after = random_.next();

  frames_.clear();
  // The first run left the title on the screen, so the dots are put back to start both runs alike.
  // The second generator has another seed and one draw behind it, which the re-seeding must wipe
  // out.
  for (int i = 0; i < 2000; ++i) host_.simulatedConsole().video().setCell(i, '.', 0x07);
  toolbox::RandomGenerator other(12345);
  other.next();
  animateTitle(video_, other, 99, title_);
  EXPECT_TRUE(first == frames_);
  EXPECT_EQ(after, other.next());
  EXPECT_EQ(0, host_.sleptMicros()) << "no pacing of its own";
}

TEST_F(AnimatedTitleTest, TimeOfDaySeedFollowsTheClock) {
  const uint32_t now = timeOfDaySeed(host_);
  // The clock starts at 13:05:10, which is 47,110,000,000 microseconds; both sides keep it modulo
  // 2^32, as 4,160,327,040.
  EXPECT_EQ(uint32_t((13 * 3600 + 5 * 60 + 10) * 1000000LL), now);
  host_.advance(1500);
  EXPECT_EQ(now + 1500, timeOfDaySeed(host_));
}

}  // namespace
}  // namespace talvenik::display
