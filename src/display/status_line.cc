/*
 * Draws the bar first and the framed text over it, so the blanks beside the text take the text's
 * attribute.
 */
#include "display/status_line.h"

#include <string>

namespace talvenik::display {

void showStatusLine(DirectVideo& video, std::string_view text, const StatusLinePlace& place) {
  if (place.width <= 0) return;
  video.printAt(std::string(static_cast<size_t>(place.width), ' '), place.row, 1,
                place.barAttribute);
  const int length = static_cast<int>(text.size());
  std::string framed = " " + std::string(text) + " ";
  int column = (80 - length) / 2;
  // 78 characters just fit with both blanks; 79 give column 0 and are cut.
  if (column < 1) {
    column = 1;
    framed.resize(80);
  }
  video.printAt(framed, place.row, column, place.textAttribute);
}

}  // namespace talvenik::display
