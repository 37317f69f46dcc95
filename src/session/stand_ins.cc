/*
 * Waits for the player's next command from the board's keyboard or the caller's line, lays out and
 * draws the forty-position puzzle, and stores the score tables. With a remote caller, a key typed
 * at the board and each tile of a new puzzle are sent over the line and the reply awaited before
 * play goes on. The functions share the Door, whose board holds the tiles, their picture offsets
 * and the start time the clock counts from.
 */
#include "session/stand_ins.h"

#include "puzzle/scramble.h"
#include "session/caller_activation.h"
#include "session/file_transfer.h"
#include "session/return_to_board.h"
#include "toolbox/clock_text.h"

namespace talvenik::session {

// An empty validKeys makes this an any-key wait that returns 0. Otherwise it filters the caller's
// letters, and may hold only letters that codeForClientLetter knows, since the result is
// dereferenced. showClock is a reference read on each pass, so a change made during the wait takes
// effect.
puzzle::CommandCode commandInput(Door& door, const int16_t& showClock, std::string_view validKeys,
                                 bool showTimeLeft) {
  const bool remote = door.remote();
  const int32_t waitStart = door.secondsNow();
  if (remote) door.serial.flushReceive();
  for (;;) {
    if (showClock) {
      door.video.printAt(
          toolbox::secondsToClock(toolbox::elapsedSince(door.board.gameStart, door.secondsNow())),
          door.board.holeScreenRow + 3, door.board.holeScreenColumn + 1, 0x0B);
    } else if (showTimeLeft) {
      door.video.printAt(
          "TIME LEFT: " + toolbox::secondsToClock(door.sessionEnd - door.secondsNow()), 18, 48,
          0x1B);
    }
    if (remote && door.serial.bytesWaiting() != 0) {
      const std::string c = door.serial.readReceived(1);
      if (validKeys.empty()) return 0;
      if (validKeys.find(c[0]) != std::string_view::npos) {
        door.serial.sendText("\xFB");
        return *puzzle::codeForClientLetter(c[0]);
      }
      continue;
    }
    if (std::optional<platform::Key> key = door.platform.console().readKey()) {
      if (validKeys.empty()) {
        if (remote) door.serial.sendText("X");
        return 0;
      }
      const puzzle::CommandCode code = puzzle::codeForKey(*key);
      if (!remote) return code;
      if (std::optional<char> letter = puzzle::clientLetterFor(code)) {
        door.serial.sendText(std::string(1, *letter));
        waitForReply(door, "\xFB");
        return code;
      }
      return 0;
    }
    if (remote && !door.serial.carrierPresent()) returnToBoard(door, "");
    // waitStart is set once per call, so letters that are not accepted do not extend the 300
    // seconds.
    if (toolbox::elapsedSince(waitStart, door.secondsNow()) > 300) {
      returnToBoard(door, "Keyboard timeout. Returning to " + door.config.boardName);
    }
    // Sleeping no further than the next whole second keeps the displayed time moving and the
    // carrier and timeout checks running.
    if (remote) {
      door.serial.waitForInput(nextWholeSecond(door.platform), serial::SerialDriver::Keys::kWake);
    } else {
      door.platform.wait(nextWholeSecond(door.platform));
    }
  }
}

void drawTile(Door& door, int screenRow, int screenColumn, int pictureOffset) {
  // The offset counts two-byte units: 5 starts at byte 10.
  door.video.putBlock(screenRow, screenColumn, screenRow + 4, screenColumn + 9, 80,
                      &door.pictureImage.bytes[static_cast<size_t>(pictureOffset) * 2]);
}

void setUpNewPuzzle(Door& door) {
  puzzle::PuzzleBoard& board = door.board;
  board = puzzle::PuzzleBoard{};
  board.tileAt = puzzle::drawArrangement(door.random);
  door.video.clearScreen();
  // Position 1 is left out because it becomes the hole below.
  for (int p = 2; p <= 40; ++p) {
    if (door.remote()) {
      door.serial.sendText(puzzle::placementText(p, board.tileAt[p]));
      waitForReply(door, puzzle::placementEcho(p));
    }
    board.pictureOffset[p] = static_cast<int16_t>(puzzle::pictureOffsetOf(board.tileAt[p]));
    drawTile(door, puzzle::screenRowOf(p), puzzle::screenColumnOf(p), board.pictureOffset[p]);
  }
  puzzle::setHole(board, 1);
  // Set last, so the time spent sending and drawing tiles is not counted as play.
  board.gameStart = door.secondsNow();
}

void restorePuzzle(Door& door, const puzzle::SavedGame& game) {
  door.board = game.board;
  door.video.clearScreen();
  for (int p = 1; p <= 40; ++p) {
    drawTile(door, puzzle::screenRowOf(p), puzzle::screenColumnOf(p), door.board.pictureOffset[p]);
  }
  // Back-dating the start lets the clock go on: after 600 seconds played, it resumes at ten
  // minutes.
  door.board.gameStart = door.secondsNow() - game.secondsPlayed;
}

void publishScores(Door& door, bool newScore) {
  door.files.replaceFile(door.programDir + "UTIL5.TB",
                         puzzle::encodeScoreFile(door.scores, door.protocol.scoreKey));
  // A failed write ends the run here, before the file could be sent.
  if (door.files.fileFailed()) logErrorAndExit(door, "UTIL5.TB (4)", door.files.lastFileError());
  if (door.remote() && newScore) sendFile(door, door.programDir + "UTIL5.TB", "", 0, 0, 0, 0);
}

}  // namespace talvenik::session
