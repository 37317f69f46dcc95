// One command carried out on the board, the same way for the door's play
// loop and the caller's program: a direction selected, the selected move slid
// (and the solved test after it), the clock switched, or one of the screens
// laid over the board (help, the whole picture, the tile numbers) opened,
// held until the side's own wait for a key ends, and closed. Each side keeps
// its own waits and what only it shows (the clock's drawing, its help line).
#pragma once

#include <functional>
#include <string>

#include "display/direct_video.h"
#include "display/screen_image.h"
#include "puzzle/commands.h"
#include "puzzle/puzzle_board.h"
#include "toolbox/random.h"

namespace talvenik::board_view {

// A screen laid over the board until a key.
enum class OverBoard { kHelp, kPicture, kNumbers };

// What a side lends for carrying out its commands.
struct PlaySide {
  display::DirectVideo& video;
  const display::ScreenImage& picture;       // tiles are drawn from it
  const display::ScreenImage& playGraphics;  // "UTIL1.TB": the arrows and the help box
  display::ScreenImage& saved;               // the board while a screen lies over it
  toolbox::RandomGenerator& random;          // the effects of the screens
  puzzle::Viewer viewer;                     // whose help is shown
  // The help's last line: what this side knows (the door the caller's name,
  // the caller's program its board and its time played).
  std::function<std::string()> helpInfoLine;
  // Waits for the key that ends a screen over the board; false when the
  // game ended meanwhile (the screen is then left as it is).
  std::function<bool(OverBoard)> waitForKey;
  // False where the viewer's line cannot carry a slide's steps: a slide is
  // then drawn at once, its last step and the new arrow in one picture, and
  // the steps' time still passes, so that keys typed ahead keep their pace.
  bool animateSlides = true;
  // Draws the time played in the hole where the board shows it; a slide
  // drawn at once takes it into its picture, so that the new hole shows the
  // clock at once rather than after the steps' time (empty: nothing).
  std::function<void()> drawClock = {};
};

// How the game goes on after a command.
enum class Turn {
  kGoOn,    // the next command
  kSolved,  // the move completed the picture
  kQuit,    // the caller quit
  kEnded,   // a wait for a key ended the game (waitForKey returned false)
};

// Carries out command on board. A refused move and an unknown command
// change nothing. The screens' effects are drawn from random as the door
// always drew them: the whole picture's before it opens, help's closing
// one after its key.
Turn carryOutCommand(PlaySide& side, puzzle::PuzzleBoard& board, const puzzle::Command& command);

}  // namespace talvenik::board_view
