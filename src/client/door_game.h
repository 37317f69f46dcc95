// The client's side of a game with the door, from the door's acknowledgement
// to its last line: version and board name, the score exchange, the saved
// puzzle, the picture, the tile placements, play, the win or the quit and
// the closing screen. The client's screen shows what the sysop's does; its
// board follows the same rules as the door's (puzzle/), applied on the
// door's acknowledgements.
//
// Everything the door sends is outside input: a board name, picture name,
// picture, placement or score file that is not what a door sends ends the
// game with a message, and nothing damaged is kept. The caller's files are
// replaced whole (temporary file and rename) or not at all.
#pragma once

#include "client/game_services.h"

namespace talvenik::client {

// Plays one session. REQUIRES: the door's acknowledgement has just been read.
GameOutcome playDoorGame(GameServices& services);

}  // namespace talvenik::client
