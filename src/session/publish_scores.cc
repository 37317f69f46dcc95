#include "session/publish_scores.h"

#include "session/file_transfer.h"
#include "session/return_to_board.h"

namespace talvenik::session {

namespace {

constexpr char kScoreTag[] = "UTIL5.TB (4)";

}  // namespace

void publishScores(Door& door, bool newScore) {
  toolbox::FileLayer& files = door.files;
  const std::string scoreFile = door.programDir + "UTIL5.TB";
  {
    ScoreLock lock(files, door.platform, door.programDir);
    if (const auto code = lock.fault()) logErrorAndExit(door, kScoreTag, *code);
    // Other nodes may have stored times since this one read the file.
    puzzle::mergeScoreFile(door.scores, scoreFileOnDisk(files, door.programDir),
                           door.protocol.scoreKey);
    files.replaceFile(scoreFile, puzzle::encodeScoreFile(door.scores, door.protocol.scoreKey));
    if (files.fileFailed()) logErrorAndExit(door, kScoreTag, files.lastFileError());

    const BulletinStamp stamp = bulletinStamp(door.platform.localTime(), door.config.boardName);
    if (const auto fault =
            writeBulletins(files, door.programDir, door.config.bulletinFiles, door.scores, stamp)) {
      logErrorAndExit(door, fault->tag, fault->code);
    }
  }
  if (door.remote() && newScore) sendFile(door, scoreFile, "", 0, 0, 0, 0);
}

}  // namespace talvenik::session
