#include "session/play_loop.h"

#include "board_view/play_screen.h"
#include "puzzle/commands.h"
#include "puzzle/saved_puzzle.h"
#include "session/closing_screen.h"
#include "session/command_input.h"
#include "session/publish_scores.h"
#include "session/puzzle_setup.h"
#include "session/return_to_board.h"
#include "session/score_lock.h"
#include "session/screen_files.h"
#include "session/win_celebration.h"
#include "toolbox/text.h"

namespace talvenik::session {

namespace {

using puzzle::CommandCode;
using puzzle::PuzzleBoard;

constexpr char kSavedGameFile[] = "UTIL9.TB";

void showHelp(Door& door) {
  board_view::openHelp(door.video, door.workImage, board_view::HelpSide::kSysop, "USER: " + door.drop.callerName,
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
  switch (code) {
    case puzzle::kCommandSouth:
    case puzzle::kCommandSouthDigit:
      board.direction = puzzle::kSouth;
      break;
    case puzzle::kCommandEast:
    case puzzle::kCommandEastDigit:
      board.direction = puzzle::kEast;
      break;
    case puzzle::kCommandWest:
    case puzzle::kCommandWestDigit:
      board.direction = puzzle::kWest;
      break;
    case puzzle::kCommandNorth:
    case puzzle::kCommandNorthDigit:
      board.direction = puzzle::kNorth;
      break;
    default:
      break;
  }
}

// The unfinished game of a local player, scrambled, through a temporary
// file, under the lock of the installation's writers so that what a killed
// door left beside it can be removed. When it cannot be written the failure
// is logged and the old file stays: the game this session started from, or
// an older one, is better than none.
void keepUnfinishedGame(Door& door, const PuzzleBoard& board, const std::string& pictureName) {
  const int32_t played = solvingTime(board.gameStart, door.secondsNow());
  std::string record = puzzle::encodeSavedPuzzle(board, played, pictureName);
  toolbox::scrambleText(record, door.protocol.puzzleKey);
  const std::string path = door.programDir + kSavedGameFile;
  ScoreLock lock(door.files, door.platform, door.programDir);
  if (!lock.fault()) door.files.removeLeftoverTemporaries(path);
  door.files.replaceFile(path, record);
  if (door.files.fileFailed()) {
    appendErrorLog(door, std::string(kSavedGameFile) + " (3)", door.files.lastFileError());
  }
}

}  // namespace

void playPuzzle(Door& door, const std::string& pictureName) {
  PuzzleBoard& board = door.board;
  bool solved = false;
  CommandCode code = 0;
  do {
    board_view::drawArrow(door.video, door.workImage, board);
    code = commandInput(door, board.clockShown, puzzle::kPlayLetters, false);
    switch (code) {
      case puzzle::kCommandMove:
        solved = board_view::slideTile(door.video, door.pictureImage, board) &&
                 puzzle::isSolved(board.tileAt, puzzle::kTileCount);
        break;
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

  if (solved) {
    const std::string saved = door.programDir + kSavedGameFile;
    if (!door.remote() && door.files.fileExists(saved)) door.files.deleteFile(saved);
    loadScreenFile(door, "UTIL2.TB", door.workImage);
    showWinCelebration(door);
  } else {
    if (!door.remote()) keepUnfinishedGame(door, board, pictureName);
    publishScores(door, false);
  }
  showClosingScreen(door);
}

}  // namespace talvenik::session
