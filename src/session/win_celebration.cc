#include "session/win_celebration.h"

#include <algorithm>

#include "display/big_digits.h"
#include "display/screen_presentation.h"
#include "display/win_show.h"
#include "session/publish_scores.h"
#include "session/return_to_board.h"
#include "toolbox/clock_text.h"

namespace talvenik::session {

namespace {

constexpr int kDigitAttribute = 0x1D;  // light magenta on blue
constexpr int kDigitRow = 13;

}  // namespace

int32_t solvingTime(int32_t gameStart, int32_t now) {
  // The session clock counts on past midnight: no day to add.
  return std::max(0, now - gameStart);
}

void showWinCelebration(Door& door) {
  const int32_t elapsed = solvingTime(door.board.gameStart, door.secondsNow());
  display::closeDoors(door.video, door.workImage);

  const std::string date = platform::dateText(door.platform.localTime());
  const std::string year = date.substr(date.size() - 4);
  const std::string time = toolbox::secondsToClock(elapsed);
  {
    display::DirectVideo::PresentBatch batch(door.video);
    for (int i = 0; i < 4; ++i) {
      display::drawBigChar(door.video, year[i], kDigitRow, kYearColumns[i], kDigitAttribute);
    }
    for (size_t i = 0; i < 8 && i < time.size(); ++i) {
      display::drawBigChar(door.video, time[i], kDigitRow, kTimeColumns[i], kDigitAttribute);
    }
  }
  door.video.getBlock(1, 1, 25, 80, door.savedScreen.bytes.data());

  publishScores(door, elapsed);

  // The show does not read the line; a caller who hangs up meanwhile ends
  // the session at the next step, not some ten seconds later.
  display::showWinShow(door.video, door.savedScreen, door.pictureImage, [&door] {
    endIfCarrierLost(door);
    return true;
  });
}

}  // namespace talvenik::session
