#include "client/door_game.h"

#include "client/client_game.h"
#include "client/game_dialogue.h"
#include "client/game_end.h"
#include "client/game_play.h"

namespace talvenik::client {

GameOutcome playDoorGame(GameServices& services) {
  ClientGame game(services);
  // Each stage returns false once the game is over; game.outcome tells how.
  PlayEnd end = PlayEnd::kQuit;
  if (game.roomForTheGame() && runGameDialogue(game) && setUpGameBoard(game) &&
      playGame(game, &end) &&
      (end == PlayEnd::kSolved ? celebrateWin(game) : keepUnfinishedGame(game))) {
    closingScreen(game);
  }
  return game.outcome;
}

}  // namespace talvenik::client
