#include "session/terminal_play.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "session/return_to_board.h"
#include "session/terminal_query.h"

namespace talvenik::session {

namespace {

// The line's speed from the drop file's "COMn:speed,..." (a socket's is the
// board's nominal one); 0 when it names none.
int32_t lineSpeed(const std::string& commSpec) {
  const size_t colon = commSpec.find(':');
  if (colon == std::string::npos) return 0;
  int64_t speed = 0;
  for (size_t i = colon + 1; i < commSpec.size() && commSpec[i] >= '0' && commSpec[i] <= '9'; ++i) {
    speed = std::min<int64_t>(speed * 10 + (commSpec[i] - '0'), 1'000'000'000);
  }
  return static_cast<int32_t>(speed);
}

}  // namespace

void startTerminalPlay(Door& door, std::optional<TerminalOutput>& output) {
  const TerminalInfo info =
      queryTerminal(door.serial, door.platform, door.platform.environment("TALVENIK_TERMINAL"));
  if (info.carrierLost) returnToBoard(door, "");
  if (info.tooSmall()) {
    door.serial.sendText("\r\n" + tooSmallExplanation(info) + "\r\n");
    returnToBoard(door, "Returning to " + door.config.boardName);
  }
  door.callerTerminal = true;
  output.emplace(door.serial, door.mirror, info.charset, lineSpeed(door.drop.commSpec));
  output->begin();
  door.mirror.attach(&*output);
  door.platform.console().present();
}

}  // namespace talvenik::session
