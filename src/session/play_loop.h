// The game itself: one command at a time on the board that the puzzle's
// set-up left in door.board, until the picture is solved or the caller
// quits.
#pragma once

#include <string>

#include "puzzle/puzzle_board.h"
#include "session/door.h"

namespace talvenik::session {

// Each turn draws the arrow of the selected move into the hole and takes one
// command: a direction selects the move, Enter (client "E") performs it with
// the slide, "H" shows help with the caller's name and the time left, "S"
// the whole picture, "C" the tile numbers, "T" switches the clock, "Q"
// quits. Returns which of the two ended the game.
enum class PlayEnd { kSolved, kQuit };
PlayEnd playPuzzle(Door& door);

}  // namespace talvenik::session
