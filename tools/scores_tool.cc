/*
 * Prints an installation's two score tables, or changes them and rewrites the bulletins. A listing
 * reads the score file and merges the kept wins in memory, takes no lock and writes no file. A
 * change reads the configuration, takes the score lock, loads or resets the tables, merges the
 * kept wins unless it is a reset, and then edits. The score file is replaced before the kept wins
 * are removed and the bulletins written, all from the same tables in memory.
 */
#include "tools/scores_tool.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "installation/installation.h"
#include "installation/installation_files.h"
#include "installation/kept_wins.h"
#include "installation/score_bulletins.h"
#include "installation/score_lock.h"
#include "puzzle/protocol_constants.h"
#include "puzzle/score_file.h"
#include "toolbox/file_layer.h"

namespace talvenik::tools {
namespace {

void list(const puzzle::ScoreTables& tables, std::ostream& out) {
  out << "All boards:\n";
  for (size_t i = 0; i < tables.table.size(); ++i) {
    // Numbers 1 to 9 get a leading space so that they line up with 10: index 8 prints " 9", index
    // 9 prints "10".
    out << (i < 9 ? " " : "") << i + 1 << "  " << tables.table[i] << "\n";
  }
  out << "This board:\n";
  for (size_t i = 0; i < tables.localTable.size(); ++i) {
    out << (i < 9 ? " " : "") << i + 1 << "  " << tables.localTable[i] << "\n";
  }
}

// Removes entry n (1-based) and fills the table up with an open slot no
// other entry already is, so that merging never takes two slots for one.
std::string drop(std::vector<std::string>& table, int n, std::string (*openSlot)(int)) {
  // Copied before the erase, as the caller prints it. n must lie between 1 and the table's size,
  // which is not checked here; n = 2 takes index 1.
  const std::string dropped = table[static_cast<size_t>(n - 1)];
  table.erase(table.begin() + (n - 1));
  for (int slot = 1;; ++slot) {
    const std::string record = openSlot(slot);
    if (std::find(table.begin(), table.end(), record) == table.end()) {
      table.push_back(record);
      break;
    }
  }
  // Records sort as text. They begin with a fixed-width time, 754 seconds being "00:12:34", so
  // text order puts the fastest first and moves the new slot to its place.
  std::sort(table.begin(), table.end());
  return dropped;
}

// Returns the failing exit status, so that a caller can report and leave in one statement.
int fail(std::ostream& err, const std::string& subject, const std::string& what) {
  err << "talvenik-scores: " << subject << ": " << what << "\n";
  return 1;
}

}  // namespace

int runScores(const ScoresCommand& command, platform::Platform& platform, std::ostream& out,
              std::ostream& err) {
  std::error_code error;
  const std::filesystem::path dir = std::filesystem::absolute(command.dir, error);
  const std::string programDir = dir.string() + "/";
  toolbox::FileLayer files(platform.files());
  const std::string scoreFile = (dir / installation::kScoreFile).string();
  const auto protocol = puzzle::ProtocolConstants::fromEnvironment(platform);

  if (command.action == ScoresAction::kList) {
    std::string bytes;
    if (const auto fault = installation::readScoreFileBytes(
            files, programDir, installation::ScoreFileReading::kWhole, &bytes)) {
      return fail(err, scoreFile, toolbox::errorText(fault->code));
    }
    puzzle::ScoreTables tables = puzzle::readScoreFile(bytes, protocol.scoreKey);
    // Wins that doors have kept but not yet published are the tables' too.
    const size_t kept =
        installation::mergeKeptWins(files, programDir, tables, protocol.scoreKey).size();
    list(tables, out);
    // The merge changed only the tables in memory. The kept files stay where they are until a
    // change has written them into the score file.
    if (kept > 0) {
      out << "(with " << kept << " kept win" << (kept == 1 ? "" : "s")
          << " that the next publishing door or change writes into "
        << installation::kScoreFile << ")\n";
    }
    return 0;
  }

  // A change: first what it needs, so that a fault changes nothing.
  if (const std::string bad = protocol.invalidSetting(); !bad.empty()) {
    return fail(err, bad, "is longer than 44 characters, as the door refuses it");
  }
  // Read before the lock is asked for, so that a bad configuration fails at once instead of after
  // a wait, and before any table is touched.
  installation::DoorConfig config;
  if (const auto fault = installation::readConfigurationFile(files, programDir, &config)) {
    return fail(err, (dir / installation::kConfigurationFile).string(),
                toolbox::errorText(fault->code) + " (" + fault->tag + ")");
  }
  installation::ScoreLock lock(files, platform, programDir);
  if (const auto code = lock.fault()) {
    return fail(err, (dir / installation::kScoreLockFile).string(),
                *code == installation::kScoreLockHeld
                    ? "still held by a door after " +
                          std::to_string(installation::kScoreLockSeconds) +
                          " seconds; nothing was changed"
                    : toolbox::errorText(*code) + "; nothing was changed");
  }

  // What writers killed part-way left in the installation and beside the
  // bulletins.
  installation::removeLeftoverTemporaries(files, programDir, config.bulletinFiles);

  // A reset keeps these fresh tables and never reads the old score file, so it also works where
  // that file is too short to read.
  puzzle::ScoreTables tables = puzzle::freshScoreTables();
  if (command.action != ScoresAction::kReset) {
    std::string bytes;
    // Read under the lock, since the whole file is written back below: a score published between
    // an earlier read and that write would be lost.
    if (const auto fault = installation::readScoreFileBytes(
            files, programDir, installation::ScoreFileReading::kWhole, &bytes)) {
      return fail(err, scoreFile, toolbox::errorText(fault->code) + "; nothing was changed");
    }
    tables = puzzle::readScoreFile(bytes, protocol.scoreKey);
  }
  // Kept wins go into the file with the change; a reset drops them too.
  const std::vector<std::string> kept =
      command.action == ScoresAction::kReset
          ? installation::keptWins(files, programDir)
          : installation::mergeKeptWins(files, programDir, tables, protocol.scoreKey);
  // Dropping comes after the merge, so the entry number counts as in the listing, which merges
  // too. A kept win shown as 1 can be dropped as 1.
  if (command.action == ScoresAction::kDrop) {
    out << "Dropped: " << drop(tables.table, command.entry, puzzle::placeholderRecord) << "\n";
  } else if (command.action == ScoresAction::kDropLocal) {
    out << "Dropped: " << drop(tables.localTable, command.entry, puzzle::placeholderLocalRecord)
        << "\n";
  }
  // Rewriting the bulletins alone leaves the score file as it is, unless kept wins were merged and
  // must be saved.
  if (command.action != ScoresAction::kBulletins || !kept.empty()) {
    files.replaceFile(scoreFile, puzzle::encodeScoreFile(tables, protocol.scoreKey));
    if (files.fileFailed()) {
      return fail(err, scoreFile,
                  toolbox::errorText(files.lastFileError()) + "; nothing was changed");
    }
    // Only now does the score file hold these wins. Removing them earlier would lose them if the
    // replacement failed.
    installation::removeKeptWins(files, programDir, kept);
  }
  const installation::BulletinStamp stamp =
      installation::bulletinStamp(platform.localTime(), config.boardName);
  // After a drop or a reset the new score file stays in place if this fails; running the bulletins
  // action later writes them from it.
  if (const auto fault =
          installation::writeBulletins(files, programDir, config.bulletinFiles, tables, stamp)) {
    return fail(err, fault->tag,
                toolbox::errorText(fault->code) +
                    (command.action == ScoresAction::kBulletins
                         ? ""
                         : "; the score file was written, its bulletins were not"));
  }
  // Held until the bulletins are written, so that they match the score file and do not overwrite
  // those of a door that publishes next. The listing below needs only memory.
  lock.release();
  list(tables, out);
  return 0;
}

}  // namespace talvenik::tools
