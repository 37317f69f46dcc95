#include "session/session_dialogue.h"

#include "session/return_to_board.h"

namespace talvenik::session {

void runSessionDialogue(Door& door, bool remote) {
  if (remote) {
    door.serial.flushReceive();
    door.serial.sendText(door.protocol.ackWord);
  }
  returnToBoard(door, "Returning to " + door.config.boardName);
}

}  // namespace talvenik::session
