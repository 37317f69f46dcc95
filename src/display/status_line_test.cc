/*
 * Checks where the status line writes and, just as much, where it does not. Every cell starts as a
 * dot with attribute 7, so a cell that was touched, even by a blank, stands out from one left
 * alone.
 */
#include "display/status_line.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/simulated_platform.h"

namespace talvenik::display {
namespace {

class StatusLineTest : public ::testing::Test {
 protected:
  StatusLineTest() {
    for (int i = 0; i < 2000; ++i) screen().setCell(i, '.', 0x07);
  }
  platform::VideoMemory& screen() { return host_.simulatedConsole().video(); }
  std::string rowText(int row) {
    std::string text;
    for (int c = 0; c < 80; ++c) text += static_cast<char>(screen().character((row - 1) * 80 + c));
    return text;
  }
  int attributeAt(int row, int column) { return screen().attribute((row - 1) * 80 + column - 1); }

  platform::SimulatedPlatform host_;
  DirectVideo video_{host_};
};

TEST_F(StatusLineTest, CentresTheTextOverTheClearedBar) {
  // The column is (80 - length) / 2 rounded down: 21 characters give 29, and the empty text gives
  // 40, where its two blanks still appear.
  const struct {
    std::string text;
    int firstColumn;  // of the blank before the text
  } cases[] = {
      {std::string(20, 'a'), 30},
      {std::string(21, 'b'), 29},
      {"", 40},
      {"Block 3 \xfe 384 bytes", 30},
  };
  for (const auto& c : cases) {
    showStatusLine(video_, c.text, {10, 96, 24, 79});
    const std::string expected = std::string(c.firstColumn - 1, ' ') + " " + c.text + " " +
                                 std::string(80 - c.firstColumn - c.text.size() - 1, ' ');
    // The expected row is built 80 wide, then its last column becomes the dot that a bar of 79
    // leaves in place.
    EXPECT_EQ(expected.substr(0, 79) + ".", rowText(24)) << c.text;
    // The four checks straddle both edges of the text: for 20 characters, columns 29 and 52 belong
    // to the bar, 30 and 51 to the blanks.
    EXPECT_EQ(96, attributeAt(24, c.firstColumn - 1));
    EXPECT_EQ(10, attributeAt(24, c.firstColumn));
    EXPECT_EQ(10, attributeAt(24, c.firstColumn + static_cast<int>(c.text.size()) + 1));
    EXPECT_EQ(96, attributeAt(24, c.firstColumn + static_cast<int>(c.text.size()) + 2));
    EXPECT_EQ(7, attributeAt(24, 80)) << "column 80 keeps what it had";
    EXPECT_EQ(std::string(80, '.'), rowText(23));
    EXPECT_EQ(std::string(80, '.'), rowText(25));
  }
}

TEST_F(StatusLineTest, WidthZeroWritesNothing) {
  const int presents = host_.simulatedConsole().presentCount();
  showStatusLine(video_, "Sending score file", {0, 0, 0, 0});
  // Row and attributes are usable here, so the zero width alone must stop the drawing.
  showStatusLine(video_, "Sending score file", {10, 96, 24, 0});
  EXPECT_EQ(presents, host_.simulatedConsole().presentCount());
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(std::string(80, '.'), rowText(r));
}

TEST_F(StatusLineTest, OverlongTextStaysOnItsRow) {
  showStatusLine(video_, std::string(90, 'x'), {10, 96, 24, 79});
  // One blank and 79 characters fill the row, covering column 80 although the bar ends at 79.
  EXPECT_EQ(" " + std::string(79, 'x'), rowText(24));
  EXPECT_EQ(std::string(80, '.'), rowText(23));
  EXPECT_EQ(std::string(80, '.'), rowText(25));
}

}  // namespace
}  // namespace talvenik::display
