// Boards the tests and benches play on (not part of the door): a game one
// move from solved, so that a test can reach the win with one Enter.
#pragma once

#include <cstdint>

#include "puzzle/puzzle_board.h"

namespace talvenik::puzzle {

// Every tile home but 39 and 40, swapped: the hole (tile 40) at position
// 39, tile 39 beside it at 40, the move West selected, so that one slide
// solves the picture.
inline PuzzleBoard oneMoveFromSolved() {
  PuzzleBoard board;
  for (int p = 1; p <= 40; ++p) board.tileAt[p] = static_cast<int16_t>(p);
  board.tileAt[39] = 40;
  board.tileAt[40] = 39;
  setHole(board, 39);
  board.direction = Direction::kWest;
  return board;
}

}  // namespace talvenik::puzzle
