/*
 * Loads the closing screen file first, because board_view then draws the heading and scores over
 * it, and holds the result until the wait ends.
 */
#include "session/closing_screen.h"

#include "board_view/end_screens.h"
#include "installation/installation_files.h"
#include "session/command_input.h"
#include "session/return_to_board.h"
#include "session/screen_files.h"
#include "toolbox/text.h"

namespace talvenik::session {

void showClosingScreen(Door& door) {
  loadScreenFile(door, installation::screenFile(installation::Screen::kClosingScreen),
                 door.closingScreen());
  board_view::showClosingScreen(
      door.video, door.closingScreen(),
      board_view::closingHeading(door.platform.localTime(),
                                 toolbox::trimBlanks(door.config.boardName)),
      door.scores, whileCallerOnLine(door));
  // With no valid keys any key ends the wait and the code is always 0, so it is dropped.
  commandInput(door, kNoClock, "", false);
}

}  // namespace talvenik::session
