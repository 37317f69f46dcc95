#include "session/door_run.h"

#include <optional>

#include "session/caller_activation.h"
#include "session/caller_waits.h"
#include "session/closing_screen.h"
#include "session/console_room.h"
#include "session/play_loop.h"
#include "session/publish_scores.h"
#include "session/puzzle_setup.h"
#include "session/return_to_board.h"
#include "session/screen_files.h"
#include "session/session_dialogue.h"
#include "session/start_up.h"
#include "terminal_play/terminal_caller.h"
#include "session/terminal_play.h"
#include "session/terminal_saved_games.h"
#include "session/unfinished_game.h"
#include "session/win_celebration.h"

namespace talvenik::session {

namespace {

// A new drop-file format is its reader (drop_file.h) and one line here.
constexpr DropFileFormat kDropFileFormats[] = {
    {"DOOR.SYS", readDoorSys},
    {"DOOR32.SYS", readDoor32Sys},
};

// playPuzzle. A terminal caller's game is kept however play ends but by a
// win: a hang-up, the keyboard time-out and the end of on-line time end the
// run from inside play, and the next call goes on from the board as it was
// then, its time counted to that moment.
PlayEnd playKeepingTerminalGame(Door& door, const std::string& pictureName) {
  try {
    return playPuzzle(door);
  } catch (const SessionEnded& end) {
    if (door.callerTerminal) {
      keepTerminalGame(door, door.drop.callerName, door.board,
                       solvingTime(door.board.gameStart, end.endedAt), pictureName);
    }
    throw;
  }
}

}  // namespace

std::span<const DropFileFormat> dropFileFormats() { return kDropFileFormats; }

void runDoor(Door& door) {
  /* Who is calling, on which line, with how much time? */
  prepareDoor(door);
  readDropFile(door, kDropFileFormats);
  // Nothing is shown to the sysop before this: the door's terminal may be
  // the caller's line.
  door.platform.setCallerLine(callerLine(door));
  readConfiguration(door);
  fixSessionEnd(door);
  readScoreTables(door);
  // Wins that doors killed or kept from the lock could not publish.
  publishKeptWins(door);

  runSession(door);
}

void runSession(Door& door) {
  const bool remote = door.remote();
  const std::string returning = "Returning to " + door.config.boardName;

  // Terminal play's output, while the caller plays in their own terminal;
  // detached before it goes.
  std::optional<terminal_play::TerminalOutput> terminalOutput;
  const TerminalDetach detach(door.terminal().mirror);

  /* Remote: is the caller's client there, or will they play in their terminal? */
  if (remote) {
    if (!openCallerPort(door)) {
      // Logged, so that a sysop sees why no caller ever got the box; the
      // line was never the door's, so nothing goes to it.
      appendErrorLog(door, door.serial.openFailure(), 0);
      returnToBoard(door, "");
    }
    switch (waitForActivation(door)) {
      case Activation::kClientGame:
        break;
      case Activation::kTerminalGame:
        startTerminalPlay(door, terminalOutput);
        break;
      case Activation::kGaveUp:
        returnToBoard(door, returning);
      case Activation::kLineLost:
        returnToBoard(door, "");
      case Activation::kOnlineTimeOver:
        returnToBoard(door, onlineTimeOverMessage(door));
    }
  }

  /* A local game: does the sysop's terminal show the whole screen? */
  waitForRoomOnConsole(door);

  /* Which game: the dialogue's scores, saved game and picture. */
  const ChosenGame game = runSessionDialogue(door, remote);

  /* The board: the saved game, or a new scramble. */
  if (!game.savedPuzzle.empty()) {
    restorePuzzle(door, game.savedPuzzle);
  } else {
    setUpNewPuzzle(door);
  }

  /* Solved, or quit? */
  // A remote caller's game never touches the sysop's saved game; a terminal
  // caller's is the door's to keep.
  const bool terminal = door.callerTerminal;
  if (playKeepingTerminalGame(door, game.pictureName) == PlayEnd::kSolved) {
    // The win is kept before the won game goes, and the game goes only once
    // the win is safe: a door ended at any moment leaves one or the other.
    const WonIn win{solvingTime(door.board.gameStart, door.secondsNow())};
    auto forgetWonGame = [&] {
      if (!remote) forgetUnfinishedGame(door);
      if (terminal) removeTerminalGame(door, door.drop.callerName);
    };
    const bool kept = keepWin(door, win);
    if (kept) forgetWonGame();
    loadWinScreen(door);
    showWinCelebration(door, win, kept ? std::function<void()>{} : forgetWonGame);
  } else {
    if (!remote) keepUnfinishedGame(door, game.pictureName);
    if (terminal) {
      keepTerminalGame(door, door.drop.callerName, door.board,
                       solvingTime(door.board.gameStart, door.secondsNow()), game.pictureName);
    }
    publishScores(door);
  }

  /* The closing screen, and back to the board. */
  showClosingScreen(door);
  returnToBoard(door, returning);
}

}  // namespace talvenik::session
