// Setting up the board of a game on the door's side: a new scramble told to
// the remote client, or a saved game restored, drawn on the sysop's screen
// from pictureImage.
#pragma once

#include <string>

#include "session/door.h"

namespace talvenik::session {

// Clears the screen, shows "Scrambling picture file.  Please wait" on row
// 25, and lays out a new solvable arrangement (puzzle/scramble.h) with the
// hole at position 1. For p = 2..40 in order: with the client (not in terminal play) sends the
// placement and waits for its echo (waitForReply: 60 s, carrier), then draws
// the tile. Ends with direction "West", the clock shown and the game
// starting now. Position 1 is left blank.
void setUpNewPuzzle(Door& door);

// The same screen, then the game of an unscrambled saved-puzzle text: all 40
// places drawn (the hole's with the picture's last tile, which the play loop
// covers at once), direction, clock flag, and a game clock that goes on from
// the time played. Sends nothing. A text that readSavedPuzzle refuses is
// taken as no saved game: a new puzzle is set up instead.
void restorePuzzle(Door& door, const std::string& text);

// The 5 x 10 cells of one tile from pictureImage to the screen, its
// top-left cell at (screenRow, screenColumn). REQUIRES: 0 <= pictureOffset
// and the tile lies inside the picture (pictureOffsetOf gives such offsets).
void drawTile(Door& door, int screenRow, int screenColumn, int pictureOffset);

}  // namespace talvenik::session
