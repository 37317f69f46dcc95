#include "session/publish_scores.h"

#include <optional>

#include "installation/installation_files.h"
#include "installation/kept_wins.h"
#include "league/league_exchange.h"
#include "puzzle/score_file.h"
#include "session/file_transfer.h"
#include "session/return_to_board.h"

namespace talvenik::session {

namespace {

// Publishing's failures are all logged as the fourth step of the score file.
installation::ReadFault scoreFault(toolbox::FileErrorCode code) {
  return installation::ReadFault::atStep(installation::kScoreFile, 4, code);
}

void enterTime(Door& door, int32_t solvingSeconds) {
  puzzle::insertScore(
      door.scores.table,
      puzzle::makeScoreRecord(solvingSeconds, door.drop.callerName, door.config.boardName));
  puzzle::insertScore(door.scores.localTable,
                      puzzle::makeLocalScoreRecord(solvingSeconds, door.drop.callerName));
}

// FNV-1a over what tells this win from others of the node: stable, with
// the host's entropy and clock in it.
uint64_t winToken(Door& door, WonIn win) {
  uint64_t hash = 0xCBF29CE484222325ULL;
  auto add = [&hash](uint64_t value) {
    for (int i = 0; i < 8; ++i, value >>= 8) {
      hash ^= value & 0xFF;
      hash *= 0x100000001B3ULL;
    }
  };
  add(door.platform.entropy());
  add(static_cast<uint64_t>(door.platform.now()));
  add(static_cast<uint64_t>(win.seconds));
  for (const char c : door.drop.callerName) add(static_cast<uint8_t>(c));
  return hash;
}

// The steps under the lock; the first that fails, or nothing.
std::optional<installation::ReadFault> publishUnderLock(Door& door) {
  toolbox::FileLayer& files = door.files;
  const std::string scoreFile = door.programDir + installation::kScoreFile;
  // Another door has published this session's kept win with its own, the
  // bulletins too (it let the lock go only then): nothing is left to write.
  // Many winners at once so take the lock in turn for a moment each,
  // rather than for a whole publishing each.
  if (!door.keptWin.empty() && !files.fileExists(door.programDir + door.keptWin)) {
    std::string disk;
    if (!installation::readScoreFileBytes(files, door.programDir,
                                          installation::ScoreFileReading::kWhatIsThere, &disk)) {
      puzzle::mergeScoreFile(door.scores, disk, door.protocol.scoreKey);
    }
    door.keptWin.clear();
    return std::nullopt;
  }
  // What writers killed part-way left; on a full disk it is room too.
  installation::removeLeftoverTemporaries(files, door.programDir, door.config.bulletinFiles);

  // Other nodes may have stored times since this one read the file, and
  // doors that could not publish have kept theirs.
  std::string disk;
  if (const auto fault = installation::readScoreFileBytes(
          files, door.programDir, installation::ScoreFileReading::kWhatIsThere, &disk)) {
    return scoreFault(fault->code);
  }
  puzzle::mergeScoreFile(door.scores, disk, door.protocol.scoreKey);
  const std::vector<std::string> kept =
      installation::mergeKeptWins(files, door.programDir, door.scores, door.protocol.scoreKey);
  files.replaceFile(scoreFile, puzzle::encodeScoreFile(door.scores, door.protocol.scoreKey));
  if (files.fileFailed()) return scoreFault(files.lastFileError());
  // The score file holds them now (this session's own among them).
  installation::removeKeptWins(files, door.programDir, kept);
  door.keptWin.clear();

  const installation::BulletinStamp stamp =
      installation::bulletinStamp(door.platform.localTime(), door.config.boardName);
  return installation::writeBulletins(files, door.programDir, door.config.bulletinFiles,
                                      door.scores, stamp);
}

// Both ways of publishing: solvingSeconds after a win, nothing after a quit.
void publish(Door& door, std::optional<int32_t> solvingSeconds) {
  if (solvingSeconds) enterTime(door, *solvingSeconds);
  std::optional<installation::ReadFault> fault;
  {
    installation::ScoreLock lock(door.files, door.platform, door.programDir);
    fault = lock.fault() ? scoreFault(*lock.fault()) : publishUnderLock(door);
    // A board in a league takes in the times its mailer brought and sends a
    // changed table on, still under the lock; its failures are only logged.
    if (!fault) {
      league::takePartInLeague({door.files, door.platform, door.programDir, door.config,
                                door.protocol.scoreKey, door.drop.nodeTag},
                               door.scores);
    }
  }
  if (fault) {
    appendErrorLog(door, fault->tag, fault->code);
    if (!door.keptWin.empty()) {
      appendErrorLog(door, door.keptWin + " (kept for the next publisher)", 0);
    }
  }
  // Whatever failed, the caller's program gets the tables the installation
  // now holds (the old ones when the score file could not be written).
  if (door.clientLine() && solvingSeconds)
    sendFile(door, door.programDir + installation::kScoreFile, {});
  if (fault) returnToBoard(door, "Returning to " + door.config.boardName);
}

}  // namespace

bool keepWin(Door& door, WonIn win) {
  enterTime(door, win.seconds);
  uint64_t token = winToken(door, win);
  std::string name;
  do {
    name = installation::keptWinName(door.drop.nodeTag, token++);
  } while (door.files.fileExists(door.programDir + name));
  if (const auto fault = installation::keepWin(door.files, door.programDir, name, door.scores,
                                               door.protocol.scoreKey)) {
    appendErrorLog(door, fault->tag, fault->code);
    return false;
  }
  door.keptWin = name;
  return true;
}

void publishScores(Door& door, WonIn win) { publish(door, win.seconds); }

void publishScores(Door& door) { publish(door, std::nullopt); }

bool publishKeptWins(Door& door) {
  if (installation::keptWins(door.files, door.programDir).empty()) return false;
  // Merged into this session's tables whether or not the lock is free: the
  // caller sees them, and this session's publishing writes them.
  installation::mergeKeptWins(door.files, door.programDir, door.scores, door.protocol.scoreKey);
  // A door that holds the lock now merges them itself: no need to wait.
  installation::ScoreLock lock(door.files, door.platform, door.programDir,
                               installation::ScoreLock::kNoWait);
  if (lock.fault()) return false;
  if (const auto fault = publishUnderLock(door)) {
    appendErrorLog(door, fault->tag, fault->code);
    return false;
  }
  return true;
}

}  // namespace talvenik::session
