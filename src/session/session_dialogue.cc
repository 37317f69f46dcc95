#include "session/session_dialogue.h"

#include "display/animated_title.h"
#include "display/screen_presentation.h"
#include "session/caller_activation.h"
#include "session/return_to_board.h"
#include "session/screen_files.h"
#include "toolbox/clock_text.h"
#include "toolbox/text.h"

namespace talvenik::session {

namespace {

constexpr int kTitleAttribute = 30;  // yellow on blue

void showTitle(Door& door) {
  loadScreenFile(door, "UTIL4.TB", door.workImage);
  display::animateTitle(door.video, door.random, door.workImage);
  const std::string date = platform::dateText(door.platform.localTime());
  door.video.printAt(date.substr(date.size() - 4), 11, 46, kTitleAttribute);
  door.video.printAt(kDoorVersion, 9, 48, kTitleAttribute);
  const std::string board = toolbox::trimBlanks(door.config.boardName);
  const int lead = board.size() < 30 ? static_cast<int>(30 - board.size()) / 2 : 0;
  door.video.printAt(std::string(lead, ' ') + board.substr(0, 55 - lead), 16, 26, kTitleAttribute);
}

// The sysop's key after the title; 300 seconds without one end the session,
// and so does the sysop's terminal hanging up, as a lost line does.
void waitForLocalKey(Door& door) {
  const int32_t start = door.secondsNow();
  for (;;) {
    if (door.platform.console().readKey()) return;
    if (door.platform.console().terminalLost()) returnToBoard(door, "");
    if (toolbox::elapsedSince(start, door.secondsNow()) > 300) {
      returnToBoard(door, "Keyboard timeout. Returning to " + door.config.boardName);
    }
    door.platform.wait(nextWholeSecond(door.platform));
  }
}

}  // namespace

void runSessionDialogue(Door& door, bool remote) {
  if (remote) {
    door.serial.flushReceive();
    door.serial.sendText(door.protocol.ackWord);
    returnToBoard(door, "Returning to " + door.config.boardName);
  }
  showTitle(door);
  display::showPressAnyKey(door.video);
  waitForLocalKey(door);
  returnToBoard(door, "Returning to " + door.config.boardName);
}

}  // namespace talvenik::session
