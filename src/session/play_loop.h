// The game itself: one command at a time on the board that the puzzle's
// set-up left in door.board, until the picture is solved or the caller
// quits; then the win, or the unfinished game kept for a local player, and
// the closing screen.
#pragma once

#include <string>

#include "puzzle/puzzle_board.h"
#include "session/door.h"

namespace talvenik::session {

// Each turn draws the arrow of the selected move into the hole and takes one
// command: a direction selects the move, Enter (client "E") performs it with
// the slide, "H" shows help with the caller's name and the time left, "S"
// the whole picture, "C" the tile numbers, "T" switches the clock, "Q"
// quits. Solved: "UTIL9.TB" is deleted in a local session (a remote caller's
// win leaves the sysop's saved game alone), and the win celebration
// follows. Quit: a local session keeps the game in "UTIL9.TB" (a failed
// write is logged as "UTIL9.TB (3)" and leaves the old file), and the
// scores are published. Then the closing screen. Never returns.
// pictureName: the picture's file name, kept with a saved game.
[[noreturn]] void playPuzzle(Door& door, const std::string& pictureName);

}  // namespace talvenik::session
