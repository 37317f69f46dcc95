#include "session/unfinished_game.h"

#include "installation/score_lock.h"
#include "puzzle/saved_puzzle.h"
#include "session/return_to_board.h"
#include "session/win_celebration.h"
#include "toolbox/text.h"

namespace talvenik::session {

namespace {

constexpr char kSavedGameFile[] = "UTIL9.TB";

}  // namespace

// Under the lock, what a killed door left beside the file can be removed.
// When the game cannot be written the old file stays: the game this session
// started from, or an older one, is better than none.
void keepUnfinishedGame(Door& door, const std::string& pictureName) {
  const puzzle::PuzzleBoard& board = door.board;
  const int32_t played = solvingTime(board.gameStart, door.secondsNow());
  const std::string record =
      puzzle::scrambledSavedPuzzle(board, played, pictureName, door.protocol.puzzleKey);
  const std::string path = door.programDir + kSavedGameFile;
  installation::ScoreLock lock(door.files, door.platform, door.programDir);
  if (!lock.fault()) door.files.removeLeftoverTemporaries(path);
  door.files.replaceFile(path, record);
  if (door.files.fileFailed()) {
    appendErrorLog(door, std::string(kSavedGameFile) + " (3)", door.files.lastFileError());
  }
}

void forgetUnfinishedGame(Door& door) {
  const std::string saved = door.programDir + kSavedGameFile;
  if (door.files.fileExists(saved)) door.files.deleteFile(saved);
}

}  // namespace talvenik::session
