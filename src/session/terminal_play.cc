#include "session/terminal_play.h"

#include <cstdint>
#include <string>

#include "serial/port_opening.h"
#include "serial/port_record.h"
#include "session/return_to_board.h"
#include "terminal_play/terminal_caller.h"
#include "terminal_play/terminal_query.h"

namespace talvenik::session {

namespace {

// The rate the caller's frames are paced by: the caller's own connection
// where the drop file gives it (the port's rate is often the board's link to
// its modem, far faster), else the line's speed as its open string gives it
// (a socket's is the board's nominal one); 0 when neither is known.
int32_t pacingRate(const DropFileInfo& drop) {
  if (drop.callerBitsPerSecond > 0) return drop.callerBitsPerSecond;
  serial::OpenString open;
  if (serial::parseOpenString(drop.commSpec, &open) != serial::kSerialOk) return 0;
  return open.line.baud;
}

}  // namespace

bool titleReachesCaller(const Door& door) {
  const int32_t rate = pacingRate(door.drop);
  return rate == 0 || rate >= kTitleRate;
}

void startTerminalPlay(Door& door, std::optional<terminal_play::TerminalOutput>& output) {
  terminal_play::TerminalCaller& terminal = door.terminal();
  const terminal_play::TerminalInfo& info = terminal.info;
  if (info.tooSmall()) {
    // On a line of its own, erased first: the box's text may be on it.
    door.serial.sendText("\r\n\x1b[0m\x1b[K" + terminal_play::tooSmallExplanation(info) + "\r\n");
    returnToBoard(door, "Returning to " + door.config.boardName);
  }
  door.callerTerminal = true;
  // A size the line reports from now on that differs is a resize.
  terminal.window = door.serial.windowSize();
  output.emplace(door.serial, terminal.mirror, info.charset, pacingRate(door.drop));
  output->resize(info.rows, info.columns);
  output->begin();
  terminal.mirror.attach(&*output);
  // On a slow line the caller keeps the box they have until the picture
  // is whole (runSessionDialogue): the door's copy of it, the title and the
  // picture's doors would only hold the picture back.
  if (!titleReachesCaller(door)) output->hold(true);
  door.platform.console().present();
}

}  // namespace talvenik::session
