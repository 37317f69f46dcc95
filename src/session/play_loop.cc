#include "session/play_loop.h"

#include "board_view/play_command.h"
#include "board_view/play_screen.h"
#include "puzzle/commands.h"
#include "session/command_input.h"
#include "session/console_room.h"
#include "terminal_play/terminal_caller.h"

namespace talvenik::session {

PlayEnd playPuzzle(Door& door) {
  puzzle::PuzzleBoard& board = door.board;
  board_view::PlaySide side{
      .video = door.video,
      .picture = door.pictureImage,
      .playGraphics = door.playGraphics(),
      .saved = door.savedScreen,
      .random = door.random,
      // The help lists the keys of whoever plays the door's board.
      .viewer = door.callerTerminal ? puzzle::Viewer::kTerminal : puzzle::Viewer::kSysop,
      .helpInfoLine = [&door] { return "USER: " + door.drop.callerName; },
      // Help shows the caller's time left while it waits.
      .waitForKey =
          [&door](board_view::OverBoard screen) {
            commandInput(door, kNoClock, "", screen == board_view::OverBoard::kHelp);
            return true;
          },
      // A caller's slow line is not kept waiting for the slides' steps.
      .animateSlides = door.terminal().mirror.slidesAnimated(),
      .drawClock = [&door] { showPlayClock(door); },
  };
  for (;;) {
    {
      // The arrow covers the clock's row of the hole: the two go out as one
      // picture, not the arrow first and the clock again after it.
      display::DirectVideo::PresentBatch batch(door.video);
      board_view::drawArrow(door.video, door.playGraphics(), board);
      if (board.clockShown) showPlayClock(door);
    }
    waitForRoomOnConsole(door);  // a sysop's terminal made smaller mid-game
    const puzzle::Command* command =
        puzzle::commandFor(commandInput(door, board.clockShown, puzzle::kPlayLetters, false));
    if (!command) continue;  // a local key that is no command
    switch (board_view::carryOutCommand(side, board, *command)) {
      case board_view::Turn::kSolved:
        discardTypedAhead(door);
        return PlayEnd::kSolved;
      case board_view::Turn::kQuit:
        return PlayEnd::kQuit;
      case board_view::Turn::kGoOn:
      case board_view::Turn::kEnded:  // the door's waits end the session themselves
        break;
    }
  }
}

}  // namespace talvenik::session
