#include "session/start_up.h"

#include <algorithm>

#include "puzzle/score_file.h"
#include "session/caller_activation.h"
#include "session/drop_file.h"
#include "session/return_to_board.h"
#include "session/session_dialogue.h"

namespace talvenik::session {

void readConfiguration(Door& door) {
  if (const auto fault =
          installation::readConfigurationFile(door.files, door.programDir, &door.config)) {
    logErrorAndExit(door, fault->tag, fault->code);
  }
}

void readScoreTables(Door& door) {
  std::string bytes;
  if (const auto fault = installation::readScoreFileBytes(
          door.files, door.programDir, installation::ScoreFileReading::kWhole, &bytes)) {
    logErrorAndExit(door, fault->tag, fault->code);
  }
  door.scores = puzzle::readScoreFile(bytes, door.protocol.scoreKey);
}

void startDoor(Door& door) {
  door.random.seed(door.platform.entropy());
  door.video.setCursor(false);
  door.programDir = installation::programDirOf(door.platform.programPath());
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
