#include "client/game_end.h"

#include "board_view/end_screens.h"
#include "board_view/win_show.h"
#include "client/client_art.h"
#include "puzzle/saved_puzzle.h"
#include "toolbox/text.h"

namespace talvenik::client {

using platform::Micros;

bool keepUnfinishedGame(ClientGame& g) {
  // The unfinished game and its picture, for the next session.
  const std::string record = puzzle::scrambledSavedPuzzle(g.board, g.secondsPlayed(), g.pictureName,
                                                          g.services.protocol.puzzleKey);
  if (!g.files.keepGame({record, g.pictureFile})) {
    g.status("The client could not keep the unfinished puzzle");
  }
  return true;
}

bool celebrateWin(ClientGame& g) {
  const int32_t elapsed = g.secondsPlayed();
  const display::ScreenImage winScreen = imageOf(embeddedScreen(installation::Screen::kWinScreen));
  display::ScreenImage saved;
  board_view::showWinScreen(g.video, winScreen, g.platform.localTime(), elapsed, saved);
  // The game is over: the saved puzzle is spent.
  g.files.forgetGame();
  std::string got;
  const transfer::ReceiveResult result =
      transfer::receiveBytes(g.transferServices(), &got, onStatusLine("Receiving score file"));
  if (result == transfer::ReceiveResult::kAbandoned) return g.transferAbandoned();
  if (result == transfer::ReceiveResult::kComplete) g.storeScoreFile(got);
  // The door's show, at the same time as the door's, so that both end on
  // the win screen together.
  if (!board_view::showWinShow(g.video, saved, g.picture, [&g] { return !g.platform.leaving(); })) {
    return g.fail(GameEnd::kLeft, "");
  }
  return true;
}

bool closingScreen(ClientGame& g) {
  const display::ScreenImage closing = imageOf(embeddedScreen(installation::Screen::kClosingScreen));
  const std::string board = printable(toolbox::trimBlanks(g.boardField));
  board_view::showClosingScreen(
      g.video, closing, board_view::closingHeading(g.platform.localTime(), board), g.tables);
  if (!g.anyKeyWait()) return false;
  // Only the door's last line ends it.
  for (const Micros deadline = g.platform.now() + DoorLink::kReplyMicros;;) {
    char byte = 0;
    if (!g.nextOf("the door's last line", deadline, &byte)) return false;
  }
}

}  // namespace talvenik::client
