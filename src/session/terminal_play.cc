#include "session/terminal_play.h"

#include <cstdint>
#include <string>

#include "serial/port_opening.h"
#include "serial/port_record.h"
#include "session/return_to_board.h"
#include "session/terminal_query.h"

namespace talvenik::session {

namespace {

// The line's speed as its open string gives it (a socket's is the board's
// nominal one); 0 when it names none.
int32_t lineSpeed(const std::string& commSpec) {
  serial::OpenString open;
  if (serial::parseOpenString(commSpec, &open) != serial::kSerialOk) return 0;
  return open.line.baud;
}

}  // namespace

void startTerminalPlay(Door& door, std::optional<TerminalOutput>& output) {
  const TerminalInfo& info = door.callerTerminalInfo;
  if (info.tooSmall()) {
    door.serial.sendText("\r\n" + tooSmallExplanation(info) + "\r\n");
    returnToBoard(door, "Returning to " + door.config.boardName);
  }
  door.callerTerminal = true;
  output.emplace(door.serial, door.mirror, info.charset, lineSpeed(door.drop.commSpec));
  output->resize(info.rows, info.columns);
  output->begin();
  door.mirror.attach(&*output);
  door.platform.console().present();
}

}  // namespace talvenik::session
