// The client's side of play: the board set up (the continued game's, or the
// door's 39 tile placements, each echoed), then one command at a time, the
// caller's (sent as its letter until the door's FB) or the door's (carried
// out, then acknowledged), on the client's own board by the door's rules
// (board_view/play_command.h), the clock running in the hole.
#pragma once

#include "client/client_game.h"

namespace talvenik::client {

// Lays the board on the screen. A placement that no door sends ends the
// game with a message (kFailed). Returns false once the game is over.
bool setUpGameBoard(ClientGame& game);

// Plays until the picture is solved or the caller quits, and says which in
// *end. Returns false once the game is over otherwise (the line, the
// caller's leaving, the door's last line).
enum class PlayEnd { kSolved, kQuit };
bool playGame(ClientGame& game, PlayEnd* end);

}  // namespace talvenik::client
