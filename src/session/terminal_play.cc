#include "session/terminal_play.h"

#include "session/return_to_board.h"
#include "session/terminal_query.h"

namespace talvenik::session {

void startTerminalPlay(Door& door, std::optional<TerminalOutput>& output) {
  const TerminalInfo info =
      queryTerminal(door.serial, door.platform, door.platform.environment("TALVENIK_TERMINAL"));
  if (info.carrierLost) returnToBoard(door, "");
  if (info.tooSmall()) {
    door.serial.sendText("\r\n" + tooSmallExplanation(info) + "\r\n");
    returnToBoard(door, "Returning to " + door.config.boardName);
  }
  door.callerTerminal = true;
  output.emplace(door.serial, door.mirror, info.charset);
  output->begin();
  door.mirror.attach(&*output);
  door.platform.console().present();
}

}  // namespace talvenik::session
