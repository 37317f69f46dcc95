#include "session/play_loop.h"

#include <cstdio>

#include "display/screen_presentation.h"
#include "installation/score_lock.h"
#include "puzzle/commands.h"
#include "session/command_input.h"
#include "session/puzzle_setup.h"
#include "session/screen_files.h"
#include "toolbox/text.h"

namespace talvenik::session {

namespace {

using puzzle::CommandCode;
using puzzle::PuzzleBoard;

constexpr int kNameAttribute = 0x1B;    // light cyan on blue
constexpr int kNumberAttribute = 0x0F;  // bright white on black

void drawArrow(Door& door, const PuzzleBoard& board) {
  const int row = board.holeScreenRow;
  const int column = board.holeScreenColumn;
  door.video.putBlock(row, column, row + 4, column + 9, 80,
                      door.workImage.cell(1, arrowColumn(board.direction)));
}

// Effect numbers 1..n, each equally likely.
int randomEffect(Door& door, int n) {
  return static_cast<int>(static_cast<float>(n) * door.random.next()) + 1;
}

void saveWholeScreen(Door& door) {
  door.video.getBlock(1, 1, 25, 80, door.savedScreen.bytes.data());
}

void showHelp(Door& door) {
  saveWholeScreen(door);
  door.video.putBlock(6, 11, 20, 70, 80, door.workImage.cell(6, 1));
  std::string user = "USER: " + door.drop.callerName;
  user.resize(52, ' ');
  door.video.printAt(user, 18, 15, kNameAttribute);
  commandInput(door, kNoClock, "", true);
  display::showScreen(door.video, door.pictureImage, door.savedScreen, randomEffect(door, 6), 0);
}

void showWholePicture(Door& door) {
  saveWholeScreen(door);
  const int effect = randomEffect(door, 12);
  display::showScreen(door.video, door.savedScreen, door.pictureImage, effect, -1);
  commandInput(door, kNoClock, "", false);
  display::showScreen(door.video, door.pictureImage, door.savedScreen, effect, 0);
}

void showTileNumbers(Door& door, const PuzzleBoard& board) {
  saveWholeScreen(door);
  {
    display::DirectVideo::PresentBatch batch(door.video);
    for (int p = 1; p <= puzzle::kTileCount; ++p) {
      if (p == board.holePosition) continue;
      char number[8];
      std::snprintf(number, sizeof number, "%02d", board.tileAt[p]);
      door.video.printAt(number, puzzle::screenRowOf(p) + 2, puzzle::screenColumnOf(p) + 4,
                         kNumberAttribute);
    }
  }
  commandInput(door, kNoClock, "", false);
  door.video.putBlock(1, 1, 25, 80, 80, door.savedScreen.bytes.data());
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

}  // namespace

int arrowColumn(const std::string& direction) {
  if (direction == puzzle::kNorth) return 1;
  if (direction == puzzle::kSouth) return 11;
  if (direction == puzzle::kWest) return 21;
  return 31;
}

bool slideTile(Door& door, PuzzleBoard& board) {
  if (!puzzle::moveAllowed(board)) return false;
  const int hsr = board.holeScreenRow;
  const int hsc = board.holeScreenColumn;
  const int offset = board.pictureOffset[puzzle::sourcePosition(board)];
  const std::string direction = board.direction;
  const bool vertical = direction == puzzle::kNorth || direction == puzzle::kSouth;
  for (int step = 0; step < 5; ++step) {
    const int k = vertical ? 4 - step : 8 - 2 * step;
    {
      display::DirectVideo::PresentBatch batch(door.video);
      if (direction == puzzle::kNorth) {
        drawTile(door, hsr - k, hsc, offset);
        door.video.fillBlock(hsr - 5, hsc, hsr - k - 1, hsc + 9, 0, ' ');
      } else if (direction == puzzle::kSouth) {
        drawTile(door, hsr + k, hsc, offset);
        door.video.fillBlock(hsr + 5 + k, hsc, hsr + 9, hsc + 9, 0, ' ');
      } else if (direction == puzzle::kEast) {
        drawTile(door, hsr, hsc - k, offset);
        door.video.fillBlock(hsr, hsc - 10, hsr + 4, hsc - k - 1, 0, ' ');
      } else {
        drawTile(door, hsr, hsc + k, offset);
        door.video.fillBlock(hsr, hsc + 10 + k, hsr + 4, hsc + 19, 0, ' ');
      }
    }
    door.video.waitTicks(1);
  }
  return puzzle::applyMove(board);
}

PlayEnd playPuzzle(Door& door) {
  PuzzleBoard& board = door.board;
  bool solved = false;
  CommandCode code = 0;
  do {
    drawArrow(door, board);
    code = commandInput(door, board.clockShown, puzzle::kPlayLetters, false);
    switch (code) {
      case puzzle::kCommandMove:
        solved = slideTile(door, board) && puzzle::isSolved(board.tileAt, puzzle::kTileCount);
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

  return solved ? PlayEnd::kSolved : PlayEnd::kQuit;
}

}  // namespace talvenik::session
