#include "session/start_up.h"

#include <algorithm>

#include "puzzle/score_file.h"
#include "session/caller_activation.h"
#include "session/drop_file.h"
#include "session/leading_number.h"
#include "session/return_to_board.h"
#include "session/session_dialogue.h"
#include "toolbox/text.h"

namespace talvenik::session {

std::string programDirOf(const std::string& programPath) {
  if (programPath.empty()) return "";
  const int slash =
      toolbox::findTextBackward(static_cast<int>(programPath.size()), programPath, "/");
  return slash == 0 ? "" : programPath.substr(0, slash);
}

void readConfiguration(Door& door) {
  toolbox::FileLayer& files = door.files;
  const int handle = files.openFile(door.programDir + "TALVENIK.CFG", 0, 4);
  if (files.fileFailed()) logErrorAndExit(door, "TALVENIK.CFG (1)", files.lastFileError());
  std::string lines[8];
  for (int i = 0; i < 8; ++i) {
    std::string line = files.readLine(handle, 80);
    if (files.fileFailed()) {
      logErrorAndExit(door, "TALVENIK.CFG (" + std::to_string(i + 2) + ")", files.lastFileError());
    }
    lines[i] = i < 2 ? toolbox::trimTrailingBlanks(line) : toolbox::trimBlanks(line);
  }
  files.closeFile(handle);
  if (files.fileFailed()) logErrorAndExit(door, "TALVENIK.CFG (10)", files.lastFileError());

  door.config.boardName = lines[0];
  door.config.playLimitSeconds = roundToInt32(leadingNumber(lines[3]) * 60);
  for (int i = 0; i < 3; ++i) door.config.bulletinFiles[i] = lines[4 + i];
}

void readScoreTables(Door& door) {
  toolbox::FileLayer& files = door.files;
  const int handle = files.openFile(door.programDir + "UTIL5.TB", 0, 4);
  if (files.fileFailed()) logErrorAndExit(door, "SCORE FILE (1)", files.lastFileError());
  std::string bytes(puzzle::kScoreFileLength, ' ');
  files.readBlock(handle, bytes);
  if (files.fileFailed()) {
    const toolbox::FileErrorCode code = files.lastFileError();
    files.closeFile(handle);
    logErrorAndExit(door, "SCORE FILE (2)", code);
  }
  files.closeFile(handle);
  if (files.fileFailed()) logErrorAndExit(door, "SCORE FILE (3)", files.lastFileError());
  door.scores = puzzle::readScoreFile(bytes, door.protocol.scoreKey);
}

void startDoor(Door& door) {
  door.random.seed(door.platform.entropy());
  door.video.setCursor(false);
  door.programDir = programDirOf(door.platform.programPath());
  readDropFile(door);
  // Nothing is shown to the sysop before this: the door's terminal may be
  // the caller's line.
  door.platform.setCallerLine(callerLine(door));
  readConfiguration(door);

  if (const std::string bad = door.protocol.invalidSetting(); !bad.empty()) {
    logErrorAndExit(door, bad + " is longer than 44 characters", 0);
  }

  // A limit of 0 is no limit; so is a negative one, which would otherwise
  // end every session at once.
  const int32_t limit = door.config.playLimitSeconds;
  if (limit > 0 && door.drop.secondsLeft > limit) door.drop.secondsLeft = limit;
  door.sessionEnd = static_cast<int32_t>(
      std::min<int64_t>(int64_t{door.secondsNow()} + door.drop.secondsLeft, INT32_MAX));

  readScoreTables(door);

  if (!door.remote()) runSessionDialogue(door, false);
  setUpCallerLine(door);
}

}  // namespace talvenik::session
