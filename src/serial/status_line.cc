/*
 * Clears a stretch of one screen row and writes a framed message over its middle, shortening the
 * message where it would run past column 80.
 */
#include "serial/status_line.h"

#include <string>

namespace talvenik::serial {

void showStatusLine(display::DirectVideo& video, std::string_view text, int textAttribute,
                    int barAttribute, int row, int width) {
  if (width <= 0) return;
  video.printAt(std::string(static_cast<size_t>(width), ' '), row, 1, barAttribute);
  const int length = static_cast<int>(text.size());
  std::string framed = " " + std::string(text) + " ";
  int column = (80 - length) / 2;
  // A length of 79 gives column 0, one too low.
  if (column < 1) {
    column = 1;
    framed.resize(80);
  }
  video.printAt(framed, row, column, textAttribute);
}

}  // namespace talvenik::serial
