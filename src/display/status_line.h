// One short message on the door's screen, centred on a row over a freshly
// cleared bar. It is drawn on video memory, so every viewer of that memory
// sees it: the sysop, and a caller who plays in their own terminal (a
// client's caller does not: the client draws its own).
#pragma once

#include <string_view>

#include "display/direct_video.h"

namespace talvenik::display {

// Where status texts go: their attribute, the bar's, the row and the bar's
// width from column 1.
struct StatusLinePlace {
  int textAttribute = 0;
  int barAttribute = 0;
  int row = 0;
  int width = 0;  // 0 (or less): nothing is shown
};

// Width 0 (or less) writes nothing. Otherwise clears width cells of the row from
// column 1 with the bar attribute, then writes " text " from column
// (80 - length) div 2 with the text attribute, so that the text is centred
// on the 80 columns (a 20-character text takes columns 31 to 50). A text too
// long for that (over 78 characters) starts at column 1 and is cut at
// column 80: it never leaves its row.
void showStatusLine(DirectVideo& video, std::string_view text, const StatusLinePlace& place);

}  // namespace talvenik::display
