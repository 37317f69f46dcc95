#include "session/closing_screen.h"

#include <algorithm>

#include "display/screen_presentation.h"
#include "installation/score_bulletins.h"
#include "session/command_input.h"
#include "installation/score_bulletins.h"
#include "session/screen_files.h"
#include "toolbox/text.h"

namespace talvenik::session {

namespace {

constexpr int kHeadingAttribute = 30;  // yellow on blue
constexpr int kTableAttribute = 27;    // light cyan on blue

}  // namespace

void showClosingScreen(Door& door) {
  loadScreenFile(door, "UTIL3.TB", door.workImage);
  display::closeDoors(door.video, door.workImage);

  // The heading is the bulletins' stamp.
  const installation::BulletinStamp stamp = installation::bulletinStamp(
      door.platform.localTime(), toolbox::trimBlanks(door.config.boardName));
  {
    display::DirectVideo::PresentBatch batch(door.video);
    door.video.printAt(stamp.date8, 17, 9, kHeadingAttribute);
    // The centring rule gives column 0 for a name of 79 or 80 characters.
    const int column = std::max(1, static_cast<int>(80 - stamp.board.size()) / 2);
    door.video.printAt(stamp.board, 17, column, kHeadingAttribute);
    door.video.printAt(stamp.time8, 17, 71, kHeadingAttribute);
    const puzzle::ScoreTables& scores = door.scores;
    for (int i = 0; i < 10; ++i) door.video.printAt(scores.table[i], 5 + i, 7, kTableAttribute);
    for (int i = 0; i < 5; ++i) {
      door.video.printAt(scores.localTable[i], 19 + i, 5, kTableAttribute);
      door.video.printAt(scores.localTable[i + 5], 19 + i, 42, kTableAttribute);
    }
  }
  display::showPressAnyKey(door.video);
  commandInput(door, kNoClock, "", false);
}

}  // namespace talvenik::session
