// The end of the client's game: a solved puzzle's win screen, the door's
// score file and the win show; an unfinished game kept for the next
// session; and the closing screen until the door's last line.
#pragma once

#include "client/client_game.h"

namespace talvenik::client {

// The win: the win screen with the time played, the saved game forgotten,
// the door's score file received (kept when whole), and the win show as
// the door shows it. Returns false once the game is over otherwise.
bool celebrateWin(ClientGame& game);

// The quit: the unfinished game and its picture kept for the next session
// (a status line when they could not be). Always true.
bool keepUnfinishedGame(ClientGame& game);

// The closing screen with the door's tables, a key, then the door's last
// line, which ends the game. Always false (the game is over).
bool closingScreen(ClientGame& game);

}  // namespace talvenik::client
