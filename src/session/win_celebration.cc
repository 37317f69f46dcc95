#include "session/win_celebration.h"

#include <algorithm>

#include "board_view/end_screens.h"
#include "board_view/win_show.h"
#include "session/publish_scores.h"
#include "session/return_to_board.h"

namespace talvenik::session {

int32_t solvingTime(int32_t gameStart, int32_t now) {
  // The session clock counts on past midnight: no day to add.
  return std::max(0, now - gameStart);
}

void showWinCelebration(Door& door) {
  const int32_t elapsed = solvingTime(door.board.gameStart, door.secondsNow());
  // A caller who hung up during the winning slide has won all the same, but
  // the win screen, which does not read the line, is not shown to nobody.
  if (door.remote() && !door.serial.carrierPresent()) {
    publishScores(door, WonIn{elapsed});
    returnToBoard(door, "");
  }
  // A hang-up during the doors cuts them short; the win is published all
  // the same before the session ends.
  board_view::showWinScreen(door.video, door.workImage, door.platform.localTime(), elapsed,
                            door.savedScreen, whileCallerOnLine(door));

  publishScores(door, WonIn{elapsed});

  // The show does not read the line; a caller who hangs up meanwhile ends
  // the session at the next step, not some ten seconds later.
  board_view::showWinShow(door.video, door.savedScreen, door.pictureImage, [&door] {
    endIfCarrierLost(door);
    return true;
  });
}

}  // namespace talvenik::session
