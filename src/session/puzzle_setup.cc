/*
 * Fills the door's board and paints its tiles on the sysop's screen, for a fresh scramble or a
 * saved game. Both routes reset board and screen first, then draw from the offsets held in the
 * board. With a client on the line, a new puzzle goes on to the next place only after the echo.
 */
#include "session/puzzle_setup.h"

#include <optional>

#include "board_view/play_screen.h"
#include "puzzle/saved_puzzle.h"
#include "puzzle/scramble.h"
#include "session/caller_waits.h"

namespace talvenik::session {

namespace {

void beginSetUp(Door& door) {
  door.board = puzzle::PuzzleBoard{};
  board_view::beginBoard(door.video);
}

}  // namespace

void drawTile(Door& door, int screenRow, int screenColumn, int pictureOffset) {
  board_view::drawTile(door.video, door.pictureImage, screenRow, screenColumn, pictureOffset);
}

void setUpNewPuzzle(Door& door) {
  beginSetUp(door);
  puzzle::PuzzleBoard& board = door.board;
  // The whole arrangement is drawn before anything is sent, so that an
  // unsolvable one can be mended first.
  board.tileAt = puzzle::drawArrangement(door.random);
  for (int p = 2; p <= puzzle::kTileCount; ++p) {
    const int tile = board.tileAt[p];
    if (door.clientLine()) {
      door.serial.sendText(puzzle::placementText(p, tile));
      waitForReply(door, puzzle::placementEcho(p));
    }
    board.pictureOffset[p] = static_cast<int16_t>(puzzle::pictureOffsetOf(tile));
    drawTile(door, puzzle::screenRowOf(p), puzzle::screenColumnOf(p), board.pictureOffset[p]);
  }
  puzzle::setHole(board, 1);
  board.direction = puzzle::Direction::kWest;
  board.clockShown = true;
  // Read after the loop, so that time spent waiting for echoes is not counted as play.
  board.gameStart = door.secondsNow();
}

void restorePuzzle(Door& door, const std::string& text) {
  std::optional<puzzle::SavedGame> game = puzzle::readSavedPuzzle(text);
  // Decided before beginSetUp, so the fallback resets board and screen only once.
  if (!game) return setUpNewPuzzle(door);
  beginSetUp(door);
  door.board = game->board;
  for (int p = 1; p <= puzzle::kTileCount; ++p) {
    drawTile(door, puzzle::screenRowOf(p), puzzle::screenColumnOf(p), door.board.pictureOffset[p]);
  }
  // Backdated: after 754 seconds played, now minus gameStart is already 754.
  door.board.gameStart = door.secondsNow() - game->secondsPlayed;
}

}  // namespace talvenik::session
