/*
 * Drives DirectVideo against a simulated console and checks the result in its video memory, where
 * a cell is a character byte followed by an attribute byte. The drawing tests write a known
 * pattern, make a call, and compare the cells that should change as well as neighbours that should
 * not. The timing tests read how long the simulated platform has slept, and the batching test
 * listens to presents. Rows and columns count from 1, while video memory and snapshots are indexed
 * from 0.
 */
#include "display/direct_video.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/screen_image.h"
#include "platform/simulated_platform.h"

namespace talvenik::display {
namespace {

class DirectVideoTest : public ::testing::Test {
 protected:
  platform::VideoMemory& screen() { return host_.simulatedConsole().video(); }
  // Converts a 1-based place to a 0-based cell number: (4, 5) gives 3 * 80 + 4 = 244. In a
  // snapshot the character is at twice that number and the attribute one byte further.
  int cell(int row, int column) { return (row - 1) * 80 + (column - 1); }
  // The characters of one row from column 1, as text.
  std::string rowText(int row, int length = 80) {
    std::string text;
    for (int c = 1; c <= length; ++c) text += static_cast<char>(screen().character(cell(row, c)));
    return text;
  }
  // Every cell different: character from the position, attribute from the row.
  void fillPattern() {
    // The characters run through 90 codes from '!' and so leave out the space, which lets tests
    // recognise blanked cells. As a row has 80 cells, the cell below also carries a different
    // character.
    for (int i = 0; i < 2000; ++i) {
      screen().setCell(i, static_cast<uint8_t>('!' + i % 90), static_cast<uint8_t>(i / 80 + 1));
    }
  }
  std::vector<uint8_t> snapshot() {
    return std::vector<uint8_t>(screen().bytes(), screen().bytes() + 4000);
  }

  // Must stay ahead of video_, which is constructed from it: members are initialised in
  // declaration order.
  platform::SimulatedPlatform host_;
  DirectVideo video_{host_};
};

TEST_F(DirectVideoTest, PrintAtWrapsAndStopsAtTheScreenEnd) {
  fillPattern();
  const auto before = snapshot();
  const int presents = host_.simulatedConsole().presentCount();
  video_.printAt("", 5, 5, 0x1E);
  EXPECT_EQ(before, snapshot());
  EXPECT_EQ(presents, host_.simulatedConsole().presentCount());

  // Columns 75 to 80 take six characters, and the other four continue at row 4, column 1.
  video_.printAt("0123456789", 3, 75, 0x1E);
  EXPECT_EQ("012345", rowText(3).substr(74));
  EXPECT_EQ("6789", rowText(4, 4));
  EXPECT_EQ(before[cell(4, 5) * 2], screen().character(cell(4, 5)));
  EXPECT_EQ(0x1E, screen().attribute(cell(4, 1)));

  video_.printAt(std::string(80, 'x'), 25, 1, 4);
  EXPECT_EQ(std::string(80, 'x'), rowText(25));
  EXPECT_EQ(before[cell(24, 80) * 2], screen().character(cell(24, 80)));

  video_.printAt("abcdef", 25, 78, 7);  // cut off after the last cell
  EXPECT_EQ("abc", rowText(25).substr(77));
  // One present for each of the three non-empty prints, the cut one included.
  EXPECT_EQ(presents + 3, host_.simulatedConsole().presentCount());
}

TEST_F(DirectVideoTest, PrintAtWritesControlCodesAsCharacters) {
  // The explicit length is needed because a string built from the pointer alone would end at the
  // zero byte.
  video_.printAt(std::string("\x07\x0d\x00\xfe", 4), 1, 1, 7);
  EXPECT_EQ(std::string("\x07\x0d\x00\xfe", 4), rowText(1, 4));
}

TEST(DirectVideoMonochrome, MapsColourAttributesToGrey) {
  // In these pairs the blink bit 0x80 and the intensity bit 0x08 survive, a non-zero colour in the
  // low three bits becomes 7, and the background is dropped: 0xF9 gives 0x80 + 0x08 + 7 = 0x8F.
  // Black on white, 0x70, stays as it is.
  const struct {
    uint8_t from, to;
  } cases[] = {{0x1E, 0x0F}, {0x4C, 0x0F}, {0x84, 0x87}, {0x17, 0x07},
               {0x70, 0x70}, {0x00, 0x00}, {0x08, 0x08}, {0xF9, 0x8F}};
  for (const auto& c : cases) {
    uint8_t cells[4] = {'A', c.from, 'B', c.from};
    DirectVideo::toMonochrome(cells, 1);
    EXPECT_EQ(c.to, cells[1]) << std::hex << int{c.from};
    EXPECT_EQ('A', cells[0]);
    EXPECT_EQ(c.from, cells[3]) << "only cellCount cells change";
  }
}

TEST_F(DirectVideoTest, MonochromeDisplayFollowsTheSetting) {
  host_.setEnvironment("TALVENIK_MONO", "1");
  EXPECT_TRUE(video_.isMonochromeDisplay());
  host_.unsetEnvironment("TALVENIK_MONO");
  EXPECT_TRUE(video_.isMonochromeDisplay()) << "settled on first use";

  // The answer is kept per object, so each further setting needs a new DirectVideo. A value of "0"
  // counts as off, like no setting.
  DirectVideo colour(host_);
  EXPECT_FALSE(colour.isMonochromeDisplay());
  host_.setEnvironment("TALVENIK_MONO", "0");
  DirectVideo stillColour(host_);
  EXPECT_FALSE(stillColour.isMonochromeDisplay());
}

TEST_F(DirectVideoTest, FillBlockWithAndWithoutAttribute) {
  fillPattern();
  // Attribute 255 leaves the attributes alone, so rows 2 and 4 still hold 2 and 4 from the
  // pattern. The 0 used further down is written as a real attribute.
  video_.fillBlock(2, 3, 4, 6, 255, '#');
  EXPECT_EQ('#', screen().character(cell(2, 3)));
  EXPECT_EQ('#', screen().character(cell(4, 6)));
  EXPECT_EQ(2, screen().attribute(cell(2, 3)));
  EXPECT_EQ(4, screen().attribute(cell(4, 6)));
  EXPECT_NE('#', screen().character(cell(4, 7)));
  EXPECT_NE('#', screen().character(cell(5, 3)));

  video_.fillBlock(2, 3, 4, 6, 0, ' ');
  for (int r = 2; r <= 4; ++r) {
    EXPECT_EQ(std::string(4, ' '), rowText(r).substr(2, 4));
    EXPECT_EQ(0, screen().attribute(cell(r, 4)));
  }
}

TEST_F(DirectVideoTest, ScrollsMoveCellsAndBlankTheFreedOnes) {
  struct Case {
    const char* name;
    void (DirectVideo::*scroll)(int, int, int, int, int, int);
    int count;
    std::string row1;
    uint8_t attributes[5];
  };
  // The block is columns 1 to 5, so F and G stand outside it and must not move. Freed cells get a
  // space but keep the attribute they had: after a shift left by 2, columns 4 and 5 still hold 4
  // and 5.
  const Case cases[] = {
      {"left", &DirectVideo::scrollBlockLeft, 1, "BCDE FG", {2, 3, 4, 5, 5}},
      {"right", &DirectVideo::scrollBlockRight, 1, " ABCDFG", {1, 1, 2, 3, 4}},
      {"left by 2", &DirectVideo::scrollBlockLeft, 2, "CDE  FG", {3, 4, 5, 4, 5}},
      {"right by 2", &DirectVideo::scrollBlockRight, 2, "  ABCFG", {1, 2, 1, 2, 3}},
      {"none", &DirectVideo::scrollBlockLeft, 0, "ABCDEFG", {1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 7; ++i) screen().setCell(i, static_cast<uint8_t>('A' + i), uint8_t(i + 1));
    (video_.*c.scroll)(1, 1, 1, 5, c.count, 0);
    EXPECT_EQ(c.row1, rowText(1, 7)) << c.name;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(c.attributes[i], screen().attribute(i)) << c.name << i;
  }
}

TEST_F(DirectVideoTest, ScrollUpMovesRowsAndBlanksTheLast) {
  fillPattern();
  const auto before = snapshot();
  video_.scrollBlockUp(1, 2, 3, 79, 1, 0);
  for (int c = 2; c <= 79; ++c) {
    EXPECT_EQ(before[cell(2, c) * 2], screen().character(cell(1, c)));
    EXPECT_EQ(before[cell(3, c) * 2 + 1], screen().attribute(cell(2, c)));
    EXPECT_EQ(' ', screen().character(cell(3, c)));
    EXPECT_EQ(3, screen().attribute(cell(3, c))) << "freed cells keep their attribute";
  }
  EXPECT_EQ(before[cell(1, 1) * 2], screen().character(cell(1, 1)));
  EXPECT_EQ(before[cell(1, 80) * 2], screen().character(cell(1, 80)));
  EXPECT_EQ(before[cell(4, 2) * 2], screen().character(cell(4, 2)));
}

TEST_F(DirectVideoTest, GetBlockPacksAndPutBlockRestores) {
  fillPattern();
  const auto before = snapshot();
  ScreenImage saved;
  video_.getBlock(1, 1, 25, 80, saved.bytes.data());
  video_.clearScreen();
  video_.putBlock(1, 1, 25, 80, 80, saved.bytes.data());
  EXPECT_EQ(before, snapshot());

  // Three rows of two cells are packed without gaps, so (11, 79) is the third cell, at byte 4, and
  // the attribute of (12, 80) is the last byte.
  uint8_t packed[6 * 2];
  video_.getBlock(10, 79, 12, 80, packed);
  EXPECT_EQ(before[cell(11, 79) * 2], packed[4]);
  EXPECT_EQ(before[cell(12, 80) * 2 + 1], packed[11]);

  // Shifted copy: image cell (1, 5) lands at screen (3, 1).
  video_.putBlock(3, 1, 4, 2, 80, saved.cell(1, 5));
  EXPECT_EQ(before[cell(1, 5) * 2], screen().character(cell(3, 1)));
  EXPECT_EQ(before[cell(2, 6) * 2], screen().character(cell(4, 2)));
}

TEST_F(DirectVideoTest, WaitTicksSleepsToTheCountedTickChange) {
  // A negative count waits like its magnitude. The wait may start partway through a tick, so the
  // third change comes after more than two periods and about three at most.
  for (int n : {3, -3}) {
    const platform::Micros start = host_.sleptMicros();
    video_.waitTicks(n);
    const platform::Micros slept = host_.sleptMicros() - start;
    EXPECT_GT(slept, 2 * platform::kTickMicros) << n;
    EXPECT_LE(slept, 3 * platform::kTickMicros + 2) << n;
  }
  // Right after a change, a whole period.
  const platform::Micros start = host_.sleptMicros();
  video_.waitTicks(1);
  EXPECT_NEAR(double(platform::kTickMicros), double(host_.sleptMicros() - start), 1.0);

  const platform::Micros before = host_.sleptMicros();
  video_.waitTicks(0);
  EXPECT_EQ(before, host_.sleptMicros());
}

TEST_F(DirectVideoTest, DelayUnitsAreAFortyFourthOfATickOnceCalibrated) {
  video_.delayUnits(44);
  EXPECT_EQ(0, host_.sleptMicros()) << "no passes before calibration";
  video_.ensureDelayCalibration();
  EXPECT_EQ(DirectVideo::calibrateDelay(), video_.delayCalibration());
  video_.delayUnits(44);
  EXPECT_EQ(platform::kTickMicros, host_.sleptMicros());
  video_.delayUnits(0);
  video_.delayUnits(-5);
  EXPECT_EQ(platform::kTickMicros, host_.sleptMicros());
}

TEST_F(DirectVideoTest, BatchPresentsOnceAndPausesShowPendingWork) {
  std::vector<char> seen;
  host_.simulatedConsole().onPresent(
      [&](const platform::VideoMemory& v) { seen.push_back(static_cast<char>(v.character(0))); });
  video_.ensureDelayCalibration();
  {
    DirectVideo::PresentBatch batch(video_);
    video_.printAt("a", 1, 1, 7);
    video_.delayUnits(1);  // shows "a" before sleeping
    video_.printAt("b", 1, 1, 7);
    video_.printAt("c", 1, 1, 7);
  }
  // The pause presents "a"; "b" is overwritten before the batch ends, so only "c" follows.
  EXPECT_EQ((std::vector<char>{'a', 'c'}), seen);
}

}  // namespace
}  // namespace talvenik::display
