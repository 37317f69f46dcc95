// The game's large digits: a digit or a colon three rows high in block
// characters (CP437 DB full block, DF upper half block, FE small square),
// for the year and the solving time of the win screen.
#pragma once

#include "display/direct_video.h"

namespace talvenik::display {

// Draws the glyph of c with its top-left cell at (row, column): a digit is
// three texts of three cells at (row, column), (row + 1, column) and
// (row + 2, column); the colon is one cell at (row, column) and one at
// (row + 1, column). Any other character draws nothing.
void drawBigChar(DirectVideo& video, char c, int row, int column, int attribute);

}  // namespace talvenik::display
