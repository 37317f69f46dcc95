// Output straight into the sysop's video memory: text at a place, rectangles
// between cell buffers and the screen, fills, scrolls, the monochrome
// adaptation, and the timing aids of the animations. Rows 1..25 and columns
// 1..80; coordinates are not checked, the caller keeps rectangles on screen.
// Every operation presents its result to the sysop once it is done.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace talvenik::display {

class DirectVideo {
 public:
  explicit DirectVideo(platform::Platform& platform) : platform_(platform) {}

  // Writes text into consecutive cells from (row, column) on, each with the
  // attribute, wrapping to the next row and cut off at the screen's end.
  void printAt(std::string_view text, int row, int column, int attribute);

  // Blanks the whole screen (attribute 7) and puts the cursor, visible or
  // not, at row 1, column 1.
  void clearScreen();

  void setCursor(bool visible, int row = 1, int column = 1);

  // (The rectangle operations, scrolls, toMonochrome, isMonochromeDisplay and
  // the timing aids join this class with the screen work.)

 private:
  platform::Platform& platform_;
};

}  // namespace talvenik::display
