#include "session/play_loop.h"

#include <optional>

#include "board_view/play_screen.h"
#include "puzzle/commands.h"
#include "session/command_input.h"
#include "session/console_room.h"

namespace talvenik::session {

namespace {

using puzzle::CommandCode;
using puzzle::PuzzleBoard;

void showHelp(Door& door) {
  // The help lists the keys of whoever plays the door's board.
  const board_view::HelpSide side =
      door.callerTerminal ? board_view::HelpSide::kTerminal : board_view::HelpSide::kSysop;
  board_view::openHelp(door.video, door.workImage, side, "USER: " + door.drop.callerName,
                       door.savedScreen);
  commandInput(door, kNoClock, "", true);
  board_view::closeHelp(door.video, door.pictureImage, door.savedScreen,
                        board_view::chooseEffect(door.random, board_view::kHelpEffects));
}

void showWholePicture(Door& door) {
  const int effect = board_view::chooseEffect(door.random, board_view::kPictureEffects);
  board_view::openWholePicture(door.video, door.pictureImage, door.savedScreen, effect);
  commandInput(door, kNoClock, "", false);
  board_view::closeWholePicture(door.video, door.pictureImage, door.savedScreen, effect);
}

void showTileNumbers(Door& door, const PuzzleBoard& board) {
  board_view::openTileNumbers(door.video, board, door.savedScreen);
  commandInput(door, kNoClock, "", false);
  board_view::restoreScreen(door.video, door.savedScreen);
}

void selectDirection(PuzzleBoard& board, CommandCode code) {
  if (const std::optional<std::string_view> direction = puzzle::directionFor(code)) {
    board.direction = std::string(*direction);
  }
}

}  // namespace

PlayEnd playPuzzle(Door& door) {
  PuzzleBoard& board = door.board;
  bool solved = false;
  CommandCode code = 0;
  do {
    board_view::drawArrow(door.video, door.workImage, board);
    waitForRoomOnConsole(door);  // a sysop's terminal made smaller mid-game
    code = commandInput(door, board.clockShown, puzzle::kPlayLetters, false);
    switch (code) {
      case puzzle::kCommandMove: {
        const bool animated = door.mirror.slidesAnimated();
        bool moved = false;
        {
          // Drawn at once, the slide and the arrow go out as one picture.
          std::optional<display::DirectVideo::PresentBatch> batch;
          if (!animated) batch.emplace(door.video);
          moved = board_view::slideTile(door.video, door.pictureImage, board, animated);
          solved = moved && puzzle::isSolved(board.tileAt, puzzle::kTileCount);
          if (moved && !animated && !solved) {
            board_view::drawArrow(door.video, door.workImage, board);
          }
        }
        // It still takes the steps' time, so that keys typed ahead are
        // played at the same pace.
        if (moved && !animated) door.video.waitTicks(board_view::kSlideSteps);
        break;
      }
      case puzzle::kCommandHelp:
        showHelp(door);
        break;
      case puzzle::kCommandPicture:
        showWholePicture(door);
        break;
      case puzzle::kCommandNumbers:
        showTileNumbers(door, board);
        break;
      case puzzle::kCommandClock:
        board.clockShown = board.clockShown ? 0 : -1;
        break;
      default:
        selectDirection(board, code);
        break;
    }
  } while (!solved && code != puzzle::kCommandQuit);

  if (solved) discardTypedAhead(door);

  return solved ? PlayEnd::kSolved : PlayEnd::kQuit;
}

}  // namespace talvenik::session
