#include "session/start_up.h"

#include <algorithm>

#include "installation/installation_files.h"
#include "puzzle/score_file.h"
#include "session/caller_activation.h"
#include "session/return_to_board.h"

namespace talvenik::session {

namespace {

constexpr int32_t kLeastSecondsToPlay = 180;

// A caller with too little time left is logged as any refusal, and told
// why in one line on the caller's line, opened for it, before the door
// returns.
[[noreturn]] void refuseShortTime(Door& door) {
  appendErrorLog(door, "Not enough time to play Talvenik Box", 0);
  // The board's name for the message, when the configuration reads; its
  // faults are not this refusal's.
  readConfigurationFile(door.files, door.programDir, &door.config);
  if (door.remote()) {
    // The sysop's screen is never drawn on the caller's line.
    door.platform.setCallerLine(callerLine(door));
    openCallerPort(door);
  }
  returnToBoard(door,
                "Not enough time to play Talvenik Box.  Returning to " + door.config.boardName);
}

}  // namespace

void prepareDoor(Door& door) {
  door.random.seed(door.platform.entropy());
  door.video.setCursor(false);
  door.programDir = installation::programDirOf(door.platform.programPath());
}

void readDropFile(Door& door, std::span<const DropFileFormat> formats) {
  door.video.clearScreen();
  const auto found = std::find_if(formats.begin(), formats.end(), [&](const DropFileFormat& f) {
    return door.files.fileExists(f.name);
  });
  if (found == formats.end()) logErrorAndExit(door, "DOOR.SYS does not exist", 0);
  if (const auto fault = found->read(door.files, door.platform, found->name, &door.drop)) {
    logErrorAndExit(door, fault->tag, fault->code);
  }
  if (door.drop.secondsLeft < kLeastSecondsToPlay) refuseShortTime(door);
}

void readConfiguration(Door& door) {
  if (const auto fault =
          installation::readConfigurationFile(door.files, door.programDir, &door.config)) {
    logErrorAndExit(door, fault->tag, fault->code);
  }
  if (const std::string bad = door.protocol.invalidSetting(); !bad.empty()) {
    logErrorAndExit(door, bad + " is longer than 44 characters", 0);
  }
}

void fixSessionEnd(Door& door) {
  // A limit of 0 is no limit; so is a negative one, which would otherwise
  // end every session at once.
  const int32_t limit = door.config.playLimitSeconds;
  if (limit > 0 && door.drop.secondsLeft > limit) door.drop.secondsLeft = limit;
  door.sessionEnd = static_cast<int32_t>(
      std::min<int64_t>(int64_t{door.secondsNow()} + door.drop.secondsLeft, INT32_MAX));
}

void readScoreTables(Door& door) {
  std::string bytes;
  if (const auto fault = installation::readScoreFileBytes(
          door.files, door.programDir, installation::ScoreFileReading::kWhole, &bytes)) {
    logErrorAndExit(door, fault->tag, fault->code);
  }
  door.scores = puzzle::readScoreFile(bytes, door.protocol.scoreKey);
  // The next publishing writes placeholders over them: the sysop learns of it.
  if (const int damaged = puzzle::damagedScoreSlots(bytes, door.protocol.scoreKey)) {
    appendErrorLog(door,
                   std::string(installation::kScoreFile) + ": " + std::to_string(damaged) +
                       " of 20 slots damaged, read as open",
                   0);
  }
}

}  // namespace talvenik::session
