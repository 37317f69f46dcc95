#include "session/publish_scores.h"

#include <optional>

#include "league/league_exchange.h"
#include "puzzle/score_file.h"
#include "session/file_transfer.h"
#include "session/return_to_board.h"

namespace talvenik::session {

namespace {

constexpr char kScoreTag[] = "UTIL5.TB (4)";

// The steps under the lock; the first that fails, or nothing.
std::optional<installation::ReadFault> publishUnderLock(Door& door, const std::string& scoreFile) {
  toolbox::FileLayer& files = door.files;
  // What writers killed part-way left; on a full disk it is room too.
  files.removeLeftoverTemporaries(scoreFile);
  installation::removeBulletinLeftovers(files, door.config.bulletinFiles);

  // Other nodes may have stored times since this one read the file.
  std::string disk;
  if (const auto fault = installation::readScoreFileBytes(
          files, door.programDir, installation::ScoreFileReading::kWhatIsThere, &disk)) {
    return installation::ReadFault{kScoreTag, fault->code};
  }
  puzzle::mergeScoreFile(door.scores, disk, door.protocol.scoreKey);
  files.replaceFile(scoreFile, puzzle::encodeScoreFile(door.scores, door.protocol.scoreKey));
  if (files.fileFailed()) return installation::ReadFault{kScoreTag, files.lastFileError()};

  const installation::BulletinStamp stamp =
      installation::bulletinStamp(door.platform.localTime(), door.config.boardName);
  return installation::writeBulletins(files, door.programDir, door.config.bulletinFiles,
                                      door.scores, stamp);
}

// Both ways of publishing: solvingSeconds after a win, nothing after a quit.
void publish(Door& door, std::optional<int32_t> solvingSeconds) {
  if (solvingSeconds) {
    puzzle::insertScore(
        door.scores.table,
        puzzle::makeScoreRecord(*solvingSeconds, door.drop.callerName, door.config.boardName));
    puzzle::insertScore(door.scores.localTable,
                        puzzle::makeLocalScoreRecord(*solvingSeconds, door.drop.callerName));
  }
  const std::string scoreFile = door.programDir + "UTIL5.TB";
  std::optional<installation::ReadFault> fault;
  {
    installation::ScoreLock lock(door.files, door.platform, door.programDir);
    fault = lock.fault() ? installation::ReadFault{kScoreTag, *lock.fault()}
                         : publishUnderLock(door, scoreFile);
    // A board in a league takes in the times its mailer brought and sends a
    // changed table on, still under the lock; its failures are only logged.
    if (!fault) {
      league::takePartInLeague({door.files, door.platform, door.programDir, door.config,
                                door.protocol.scoreKey, door.drop.nodeTag},
                               door.scores);
    }
  }
  if (fault) appendErrorLog(door, fault->tag, fault->code);
  // Whatever failed, the caller's program gets the tables the installation
  // now holds (the old ones when the score file could not be written).
  if (door.clientLine() && solvingSeconds) sendFile(door, scoreFile, {});
  if (fault) returnToBoard(door, "Returning to " + door.config.boardName);
}

}  // namespace

void publishScores(Door& door, WonIn win) { publish(door, win.seconds); }

void publishScores(Door& door) { publish(door, std::nullopt); }

}  // namespace talvenik::session
