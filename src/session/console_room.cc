/*
 * Holds up a local game by polling the terminal's size. The outer loop draws the notice for each
 * new size that is still too small; the inner one waits while that size stands, checking on each
 * pass whether the session must end. Both turn on the last size read, which is empty once nothing
 * needs waiting for.
 */
#include "session/console_room.h"

#include <optional>
#include <string>

#include "display/screen_image.h"
#include "session/command_input.h"
#include "session/online_time.h"
#include "session/return_to_board.h"

namespace talvenik::session {

namespace {

constexpr platform::Micros kResizeCheck = 250'000;  // a resize is seen within a quarter second

// Empty both when the screen fits and when the size is unknown, so a size that becomes unknown
// during the wait ends it too.
std::optional<platform::TerminalSize> tooSmall(Door& door) {
  const std::optional<platform::TerminalSize> size = door.platform.console().terminalSize();
  if (!size || size->holdsScreen()) return std::nullopt;
  return size;
}

// The same words as the caller's program says them in its own terminal.
void showWhatItNeeds(Door& door, const platform::TerminalSize& size) {
  display::DirectVideo::PresentBatch batch(door.video);
  door.video.clearScreen();
  door.video.printAt("Talvenik Box needs", 1, 1, 0x0F);
  door.video.printAt("80 x 25 to play;", 2, 1, 0x0F);
  door.video.printAt(
      "this terminal is " + std::to_string(size.columns) + " x " + std::to_string(size.rows) + ".",
      3, 1, 0x07);
  door.video.printAt("Make it larger.", 4, 1, 0x07);
}

}  // namespace

void waitForRoomOnConsole(Door& door) {
  if (door.remote()) return;
  std::optional<platform::TerminalSize> size = tooSmall(door);
  if (!size) return;
  display::ScreenImage saved;
  // Saved once, before the first notice; inside the loop a second resize would save the notice
  // instead.
  door.video.getBlock(1, 1, 25, 80, saved.bytes.data());
  while (size) {
    showWhatItNeeds(door, *size);
    const platform::TerminalSize shown = *size;
    // Going from 60 x 20 to 70 x 20 leaves this loop and redraws with the new numbers.
    while (size && size->columns == shown.columns && size->rows == shown.rows) {
      while (door.keyboard.readKey()) {
      }
      // Told to end (a signal), or the sysop's terminal gone.
      if (sessionLost(door) || door.platform.console().terminalLost()) returnToBoard(door, "");
      if (onlineTimeExpired(door)) {
        returnToBoard(door,
                      "Your on-line time has expired.  Returning to " + door.config.boardName);
      }
      door.platform.wait(door.platform.now() + kResizeCheck);
      size = tooSmall(door);
    }
  }
  door.video.putBlock(1, 1, 25, 80, 80, saved.bytes.data());
}

}  // namespace talvenik::session
