/*
 * Turns one command into a change of the board or a screen laid over it, and tells the caller how
 * the game goes on. Nothing is kept here between calls: the state is in the board and in what the
 * side lends. A move goes through slideTile, and the board is tested for being solved only when a
 * tile really moved. The screens over the board share side.saved, which the opener fills and the
 * closing step draws back, so no other screen may be opened in between.
 */
#include "board_view/play_command.h"

#include "board_view/play_screen.h"

namespace talvenik::board_view {

Turn carryOutCommand(PlaySide& side, puzzle::PuzzleBoard& board, const puzzle::Command& command) {
  switch (command.action) {
    case puzzle::Action::kSelect:
      board.direction = command.direction;
      return Turn::kGoOn;
    case puzzle::Action::kMove: {
      if (side.animateSlides) {
        return slideTile(side.video, side.picture, board) &&
                       puzzle::isSolved(board.tileAt, puzzle::kTileCount)
                   ? Turn::kSolved
                   : Turn::kGoOn;
      }
      bool moved = false, solved = false;
      {
        // Holds back the presents of slideTile's own inner batch too, so tile, arrow and clock
        // appear together when this block ends.
        display::DirectVideo::PresentBatch batch(side.video);
        moved = slideTile(side.video, side.picture, board, false);
        solved = moved && puzzle::isSolved(board.tileAt, puzzle::kTileCount);
        // After the solving move the new hole stays blank, with neither arrow nor clock.
        if (moved && !solved) {
          drawArrow(side.video, side.playGraphics, board);
          if (board.clockShown && side.drawClock) side.drawClock();
        }
      }
      // Stands after the batch's block, so the finished picture is out before the five ticks pass.
      if (moved) side.video.waitTicks(kSlideSteps);
      return solved ? Turn::kSolved : Turn::kGoOn;
    }
    case puzzle::Action::kClock:
      board.clockShown = !board.clockShown;
      return Turn::kGoOn;
    case puzzle::Action::kQuit:
      return Turn::kQuit;
    case puzzle::Action::kHelp:
      openHelp(side.video, side.playGraphics, side.viewer, side.helpInfoLine(), side.saved);
      if (!side.waitForKey(OverBoard::kHelp)) return Turn::kEnded;
      closeHelp(side.video, side.picture, side.saved, chooseEffect(side.random, kHelpEffects));
      return Turn::kGoOn;
    case puzzle::Action::kPicture: {
      const int effect = chooseEffect(side.random, kPictureEffects);
      openWholePicture(side.video, side.picture, side.saved, effect);
      if (!side.waitForKey(OverBoard::kPicture)) return Turn::kEnded;
      closeWholePicture(side.video, side.picture, side.saved, effect);
      return Turn::kGoOn;
    }
    case puzzle::Action::kNumbers:
      openTileNumbers(side.video, board, side.saved);
      if (!side.waitForKey(OverBoard::kNumbers)) return Turn::kEnded;
      restoreScreen(side.video, side.saved);
      return Turn::kGoOn;
  }
  return Turn::kGoOn;
}

}  // namespace talvenik::board_view
