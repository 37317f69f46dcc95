#include "session/win_celebration.h"

#include <algorithm>

#include "board_view/end_screens.h"
#include "board_view/win_show.h"
#include "display/screen_image.h"
#include "installation/installation_files.h"
#include "session/return_to_board.h"

namespace talvenik::session {

int32_t solvingTime(int32_t gameStart, int32_t now) {
  // The session clock counts on past midnight: no day to add.
  return std::max(0, now - gameStart);
}

void loadWinScreen(Door& door) {
  const std::string kWinScreen = installation::screenFile(installation::Screen::kWinScreen);
  display::ScreenImage& screen = door.winScreen();
  const int code =
      display::loadScreenImage(door.video, door.files, door.programDir + kWinScreen, screen);
  if (code == 0) return;
  appendErrorLog(door, kWinScreen, static_cast<toolbox::FileErrorCode>(code));
  for (size_t cell = 0; cell < screen.bytes.size(); cell += 2) {
    screen.bytes[cell] = ' ';
    screen.bytes[cell + 1] = 0x07;
  }
}

void showWinCelebration(Door& door, WonIn win, const std::function<void()>& afterPublishing) {
  const int32_t elapsed = win.seconds;
  // A caller who hangs up before or during the doors has won all the same:
  // the doors are cut short, the win is published, and the show ends the
  // session before its first step.
  board_view::showWinScreen(door.video, door.winScreen(), door.platform.localTime(), elapsed,
                            door.savedScreen, whileCallerOnLine(door));

  publishScores(door, win);
  if (afterPublishing) afterPublishing();

  // The show does not read the line; a caller who hangs up meanwhile ends
  // the session at the next step, not some ten seconds later.
  board_view::showWinShow(door.video, door.savedScreen, door.pictureImage, [&door] {
    endIfCarrierLost(door);
    return true;
  });
}

}  // namespace talvenik::session
