#include "session/publish_scores.h"

#include <algorithm>

#include "session/file_transfer.h"
#include "session/return_to_board.h"
#include "toolbox/clock_text.h"
#include "toolbox/text.h"

namespace talvenik::session {

namespace {

constexpr int kTemplateLines = 23;
constexpr int kTemplateLineLimit = 110;
constexpr char kScoreTag[] = "UTIL5.TB (4)";
// How often a waiting door looks at the lock again.
constexpr platform::Micros kLockRetryMicros = 20'000;

const char* const kTemplates[] = {"UTIL6.TB", "UTIL7.TB", "UTIL8.TB"};

std::string cursorTo(int row) { return "\x1b[" + std::to_string(row) + "H"; }

// "ESC[nC", or nothing for a move of 0 or less.
std::string cursorRight(int columns) {
  return columns > 0 ? "\x1b[" + std::to_string(columns) + "C" : "";
}

int boardColumn(const std::string& board) { return (80 - static_cast<int>(board.size())) / 2; }

void overwrite(std::string& line, int column, const std::string& field) {
  const size_t at = static_cast<size_t>(column - 1);
  if (line.size() < at + field.size()) line.resize(at + field.size(), ' ');
  line.replace(at, field.size(), field);
}

// Holds the lock file open with sharing deny read and write; closed when it
// goes out of scope, also when the session ends under it.
class ScoreLock {
 public:
  explicit ScoreLock(Door& door) : door_(door) {
    toolbox::FileLayer& files = door.files;
    const std::string name = door.programDir + kScoreLockFile;
    const int32_t start = door.secondsNow();
    for (;;) {
      handle_ = files.openOrCreateFile(name, 2, 1);
      if (!files.fileFailed()) return;
      constexpr toolbox::FileErrorCode kSharingClash = 86;
      if (files.lastFileError() != kSharingClash ||
          toolbox::elapsedSince(start, door.secondsNow()) > kScoreLockSeconds) {
        logErrorAndExit(door, kScoreTag, files.lastFileError());
      }
      door.platform.sleepFor(kLockRetryMicros);
    }
  }
  ~ScoreLock() { release(); }
  ScoreLock(const ScoreLock&) = delete;
  ScoreLock& operator=(const ScoreLock&) = delete;

  void release() {
    if (handle_ >= 0) door_.files.closeFile(handle_);
    handle_ = -1;
  }

 private:
  Door& door_;
  int handle_ = -1;
};

// The score file on disk as far as it reads; empty when it cannot be read.
std::string scoreFileOnDisk(Door& door) {
  toolbox::FileLayer& files = door.files;
  const int handle = files.openFile(door.programDir + "UTIL5.TB", 0, 4);
  if (files.fileFailed()) return "";
  const int32_t size = files.fileSize(handle);
  std::string bytes(static_cast<size_t>(std::clamp(size, 0, puzzle::kScoreFileLength)), '\0');
  if (!bytes.empty()) files.readBlock(handle, bytes);
  if (files.fileFailed()) bytes.clear();
  files.closeFile(handle);
  return bytes;
}

std::vector<std::string> readTemplate(Door& door, const std::string& name) {
  toolbox::FileLayer& files = door.files;
  const int handle = files.openFile(door.programDir + name, 0, 4);
  if (files.fileFailed()) logErrorAndExit(door, name, files.lastFileError());
  std::vector<std::string> lines;
  for (int i = 0; i < kTemplateLines; ++i) {
    std::string line = files.readLine(handle, kTemplateLineLimit);
    if (files.fileFailed()) {
      const toolbox::FileErrorCode code = files.lastFileError();
      files.closeFile(handle);
      logErrorAndExit(door, name, code);
    }
    lines.push_back(toolbox::trimTrailingBlanks(line));
  }
  files.closeFile(handle);
  return lines;
}

void writeBulletin(Door& door, const std::string& name, const std::vector<std::string>& lines) {
  toolbox::FileLayer& files = door.files;
  // Emptied and written where it is: a symlink stays one, and the file keeps
  // the mode and owner the board gave it.
  files.createFile(name);
  if (files.fileFailed()) logErrorAndExit(door, name, files.lastFileError());
  const int handle = files.openFile(name, 1, 4);
  if (files.fileFailed()) logErrorAndExit(door, name, files.lastFileError());
  for (const std::string& line : lines) {
    files.writeBlock(handle, line + "\r\n");
    if (files.fileFailed()) {
      const toolbox::FileErrorCode code = files.lastFileError();
      files.closeFile(handle);
      logErrorAndExit(door, name, code);
    }
  }
  files.closeFile(handle);
  if (files.fileFailed()) logErrorAndExit(door, name, files.lastFileError());
}

BulletinStamp stampOf(Door& door) {
  const platform::LocalTime now = door.platform.localTime();
  const std::string date = platform::dateText(now);
  return {date.substr(0, 6) + date.substr(date.size() - 2), platform::timeText(now),
          door.config.boardName};
}

}  // namespace

std::vector<std::string> ansiBulletinLines(const std::vector<std::string>& templateLines,
                                           const puzzle::ScoreTables& tables,
                                           const BulletinStamp& stamp) {
  const std::string colours = "\x1b[0;1;36;44m";
  std::vector<std::string> lines = templateLines;
  for (int i = 1; i <= puzzle::kTableSlots; ++i) {
    lines.push_back(cursorTo(i + 4) + "\x1b[7C" + colours + tables.table[i - 1]);
  }
  lines.push_back(cursorTo(16) + "\x1b[9C\x1b[0;1;33;44m" + stamp.date8 + cursorTo(16) +
                  cursorRight(boardColumn(stamp.board)) + stamp.board + cursorTo(16) + "\x1b[69C" +
                  stamp.time8);
  for (int i = 1; i <= 5; ++i) {
    lines.push_back(cursorTo(i + 17) + "\x1b[6C" + colours + tables.localTable[i - 1] +
                    cursorTo(i + 17) + "\x1b[42C" + colours + tables.localTable[i + 4]);
  }
  lines.back() += "\x1b[0m";
  return lines;
}

std::vector<std::string> plainBulletinLines(std::vector<std::string> lines,
                                            const puzzle::ScoreTables& tables,
                                            const BulletinStamp& stamp) {
  lines.resize(kTemplateLines);
  for (int i = 1; i <= puzzle::kTableSlots; ++i) overwrite(lines[i + 3], 7, tables.table[i - 1]);
  overwrite(lines[15], 10, stamp.date8);
  overwrite(lines[15], std::max(boardColumn(stamp.board), 1), stamp.board);
  overwrite(lines[15], 70, stamp.time8);
  for (int i = 1; i <= 5; ++i) {
    overwrite(lines[i + 16], 6, tables.localTable[i - 1]);
    overwrite(lines[i + 16], 42, tables.localTable[i + 4]);
  }
  return lines;
}

void publishScores(Door& door, bool newScore) {
  toolbox::FileLayer& files = door.files;
  const std::string scoreFile = door.programDir + "UTIL5.TB";
  {
    ScoreLock lock(door);
    // Other nodes may have stored times since this one read the file.
    puzzle::mergeScoreFile(door.scores, scoreFileOnDisk(door), door.protocol.scoreKey);
    files.replaceFile(scoreFile, puzzle::encodeScoreFile(door.scores, door.protocol.scoreKey));
    if (files.fileFailed()) logErrorAndExit(door, kScoreTag, files.lastFileError());

    const BulletinStamp stamp = stampOf(door);
    for (int i = 0; i < 3; ++i) {
      const std::vector<std::string> lines = readTemplate(door, kTemplates[i]);
      writeBulletin(door, door.config.bulletinFiles[i],
                    i == 0 ? ansiBulletinLines(lines, door.scores, stamp)
                           : plainBulletinLines(lines, door.scores, stamp));
    }
  }
  if (door.remote() && newScore) sendFile(door, scoreFile, "", 0, 0, 0, 0);
}

}  // namespace talvenik::session
