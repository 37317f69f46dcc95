// The client's side of the dialogue with the door, from the door's
// acknowledgement to the picture on the screen: the version and the
// board's name on the title, the score exchange, the saved-puzzle question
// and the picture (received, or the continued game's own), its "SYNCH"
// answered and the caller's first key.
#pragma once

#include "client/client_game.h"

namespace talvenik::client {

// Leaves game.picture, game.pictureName and game.pictureFile set, and
// game.savedGame when the caller continues a game. A picture name or file
// that no door sends ends the game with a message (kFailed); the door's
// score file is kept only when whole. Returns false once the game is over.
bool runGameDialogue(ClientGame& game);

}  // namespace talvenik::client
