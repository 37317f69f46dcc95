// The arrangement of a new puzzle and how it is told to the remote client.
#pragma once

#include <string>

#include "puzzle/puzzle_board.h"
#include "toolbox/random.h"

namespace talvenik::puzzle {

// A new arrangement: the hole at position 1, and for p = 2..40 in turn a
// tile r = floor(40 u + 1) drawn again while it is placed already. When the
// result cannot be solved, the tiles at positions 39 and 40 are exchanged,
// which makes it solvable; so every solvable arrangement with the hole at
// position 1 is equally likely and no other comes out.
TileArray drawArrangement(toolbox::RandomGenerator& random);

// What the door sends for tile r at position p: p as two digits, r in
// decimal, byte 0xFB ("0723" 0xFB for tile 23 at position 7).
std::string placementText(int position, int tile);

// What the client echoes for a placement: the two digits of the position.
std::string placementEcho(int position);

}  // namespace talvenik::puzzle
