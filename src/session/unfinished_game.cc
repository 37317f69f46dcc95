#include "session/unfinished_game.h"

#include "installation/installed_pictures.h"
#include "installation/installation_files.h"
#include "installation/score_lock.h"
#include "puzzle/saved_puzzle.h"
#include "session/return_to_board.h"
#include "session/win_celebration.h"
#include "toolbox/text.h"

namespace talvenik::session {

using installation::kSavedGameFile;

// Under the lock, what a killed door left beside the file can be removed.
// When the game cannot be written the old file stays: the game this session
// started from, or an older one, is better than none.
bool keepSavedGame(Door& door, const std::string& file, const puzzle::PuzzleBoard& board,
                   int32_t secondsPlayed, std::string_view pictureName) {
  const std::string record =
      puzzle::scrambledSavedPuzzle(board, secondsPlayed, pictureName, door.protocol.puzzleKey);
  const std::string path = door.programDir + file;
  installation::ScoreLock lock(door.files, door.platform, door.programDir);
  if (!lock.fault()) door.files.removeLeftoverTemporaries(path);
  door.files.replaceFile(path, record);
  if (!door.files.fileFailed()) return true;
  appendErrorLog(door, file + " (3)", door.files.lastFileError());
  return false;
}

// A won game that stays would be offered again: the sysop learns why.
void removeSavedGame(Door& door, const std::string& file) {
  const std::string path = door.programDir + file;
  if (!door.files.fileExists(path)) return;
  door.files.deleteFile(path);
  if (door.files.fileFailed()) appendErrorLog(door, file + " (4)", door.files.lastFileError());
}

std::string checkSavedPuzzle(Door& door, const std::string& name) {
  toolbox::FileLayer& files = door.files;
  const std::string path = door.programDir + name;
  const int handle = files.openFile(path, toolbox::kReadAccess, toolbox::kDenyNone);
  if (files.fileFailed()) {
    appendErrorLog(door, name + " (1)", files.lastFileError());
    return "";
  }
  std::string text(puzzle::kSavedPuzzleLength, ' ');
  files.readBlock(handle, text);
  const toolbox::FileErrorCode readError = files.lastFileError();
  files.closeFile(handle);
  if (readError == toolbox::kInputPastEnd) return "";  // too short to be a game: left alone
  if (readError != 0) {
    appendErrorLog(door, name + " (2)", readError);
    return "";
  }

  toolbox::scrambleText(text, door.protocol.puzzleKey);
  const bool marked = text.front() == '\xFB' || text.back() == '\xFB';
  std::optional<puzzle::SavedGame> game;
  if (marked) game = puzzle::readSavedPuzzle(text);
  if (game && !installation::isInstalledPicture(files, door.programDir, game->pictureName))
    game.reset();
  if (!game) {
    files.deleteFile(path);
    return "";
  }
  return text;
}

void keepUnfinishedGame(Door& door, const std::string& pictureName) {
  keepSavedGame(door, kSavedGameFile, door.board,
                solvingTime(door.board.gameStart, door.secondsNow()), pictureName);
}

void forgetUnfinishedGame(Door& door) { removeSavedGame(door, kSavedGameFile); }

}  // namespace talvenik::session
