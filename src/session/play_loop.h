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

// Performs the board's selected move when it is allowed: the tile slides
// into the hole in five steps of one tick, the strip it leaves blanked each
// step. Returns whether a move was made; a refused move draws nothing.
bool slideTile(Door& door, puzzle::PuzzleBoard& board);

// The first column of the arrow picture of a direction in the play
// graphics' rows 1 to 5: North 1, South 11, West 21, East 31.
int arrowColumn(const std::string& direction);

}  // namespace talvenik::session
