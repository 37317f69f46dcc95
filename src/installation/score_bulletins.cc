/*
 * Turns templates and score tables into bulletin text and writes it to the configured paths. For
 * each bulletin writeBulletins reads the template, lays the tables and the stamp over it, either
 * as cursor codes added after the template or as text put into its lines, and hands the result to
 * writeBulletin. That replaces the old file, or rewrites it in place where the directory refuses a
 * new one. Errors travel as the file layer's last error, which has to be picked up before the next
 * call on the layer.
 */
#include "installation/score_bulletins.h"

#include <algorithm>

#include "toolbox/clock_text.h"
#include "toolbox/text.h"

namespace talvenik::installation {

namespace {

// Without a column the cursor goes to column 1, so the moves to the right that follow count from
// there.
std::string cursorTo(int row) { return "\x1b[" + std::to_string(row) + "H"; }

// "ESC[nC", or nothing for a move of 0 or less.
std::string cursorRight(int columns) {
  return columns > 0 ? "\x1b[" + std::to_string(columns) + "C" : "";
}

// A name of 20 characters gives 30. From 79 characters on the result is 0 or less, which each
// caller handles in its own way.
int boardColumn(const std::string& board) { return (80 - static_cast<int>(board.size())) / 2; }

// column counts from 1 and must be at least 1, or the unsigned offset would wrap round. A field of
// 8 at column 70 needs a line of 77 characters, so a shorter one is first filled up with blanks.
void overwrite(std::string& line, int column, const std::string& field) {
  const size_t at = static_cast<size_t>(column - 1);
  if (line.size() < at + field.size()) line.resize(at + field.size(), ' ');
  line.replace(at, field.size(), field);
}

}  // namespace

BulletinStamp bulletinStamp(const platform::LocalTime& now, const std::string& board) {
  toolbox::DateTimeStamp stamp = toolbox::dateTimeStamp(now);
  return {std::move(stamp.date8), std::move(stamp.time8), board};
}

std::optional<TemplateFault> readTemplate(toolbox::FileLayer& files, const std::string& programDir,
                                          const std::string& name,
                                          std::vector<std::string>* lines) {
  const int handle = files.openFile(programDir + name, toolbox::kReadAccess, toolbox::kDenyNone);
  if (files.fileFailed()) return TemplateFault{0, files.lastFileError()};
  std::vector<std::string> read;
  for (int i = 1; i <= kTemplateLines; ++i) {
    std::string line = files.readLine(handle, kTemplateLineLimit);
    if (files.fileFailed()) {
      // The code is taken before the close, because closing sets the file layer's error state
      // anew.
      const TemplateFault fault{i, files.lastFileError()};
      files.closeFile(handle);
      return fault;
    }
    read.push_back(toolbox::trimTrailingBlanks(line));
  }
  files.closeFile(handle);
  *lines = std::move(read);
  return std::nullopt;
}

std::vector<std::string> ansiBulletinLines(const std::vector<std::string>& templateLines,
                                           const puzzle::ScoreTables& tables,
                                           const BulletinStamp& stamp) {
  // Attributes reset, then bold cyan on blue; the stamp below uses bold yellow on the same blue.
  const std::string colours = "\x1b[0;1;36;44m";
  std::vector<std::string> lines = templateLines;
  for (int i = 1; i <= puzzle::kTableSlots; ++i) {
    lines.push_back(cursorTo(i + 4) + "\x1b[7C" + colours + tables.table[i - 1]);
  }
  // Each field starts again from column 1, so its place does not depend on the length of the one
  // before. Moves of 9 and 69 put the date at column 10 and the time at column 70.
  lines.push_back(cursorTo(16) + "\x1b[9C\x1b[0;1;33;44m" + stamp.date8 + cursorTo(16) +
                  cursorRight(boardColumn(stamp.board)) + stamp.board + cursorTo(16) + "\x1b[69C" +
                  stamp.time8);
  for (int i = 1; i <= 5; ++i) {
    // Entries 0 to 4 form the left column and 5 to 9 the right one, so i = 1 puts entries 0 and 5
    // on row 18.
    lines.push_back(cursorTo(i + 17) + "\x1b[6C" + colours + tables.localTable[i - 1] +
                    cursorTo(i + 17) + "\x1b[42C" + colours + tables.localTable[i + 4]);
  }
  // Resets the attributes so that the colours do not run on into whatever the terminal shows next.
  lines.back() += "\x1b[0m";
  return lines;
}

std::vector<std::string> plainBulletinLines(std::vector<std::string> lines,
                                            const puzzle::ScoreTables& tables,
                                            const BulletinStamp& stamp) {
  lines.resize(kTemplateLines);
  for (int i = 1; i <= puzzle::kTableSlots; ++i) overwrite(lines[i + 3], 7, tables.table[i - 1]);
  overwrite(lines[15], 10, stamp.date8);
  // Where fields overlap, the later one wins. A name of 70 characters runs from column 5 to 74: it
  // covers the date, and the time then covers its last five characters.
  overwrite(lines[15], std::max(boardColumn(stamp.board), 1), stamp.board);
  overwrite(lines[15], 70, stamp.time8);
  for (int i = 1; i <= 5; ++i) {
    overwrite(lines[i + 16], 6, tables.localTable[i - 1]);
    overwrite(lines[i + 16], 42, tables.localTable[i + 4]);
  }
  return lines;
}

namespace {

// The file layer's code for a directory that refuses a new file.
constexpr toolbox::FileErrorCode kDirectoryRefusesFile = toolbox::kDirectoryFull;

// Emptied and written where it is, line by line: a symlink stays one, and
// the file keeps the mode and owner the board gave it.
std::optional<toolbox::FileErrorCode> rewriteInPlace(toolbox::FileLayer& files,
                                                     const std::string& path,
                                                     const std::string& text) {
  files.createFile(path);
  if (files.fileFailed()) return files.lastFileError();
  const int handle = files.openFile(path, toolbox::kWriteAccess, toolbox::kDenyNone);
  if (files.fileFailed()) return files.lastFileError();
  files.writeBlock(handle, text);
  if (files.fileFailed()) {
    const toolbox::FileErrorCode code = files.lastFileError();
    files.closeFile(handle);
    return code;
  }
  files.closeFile(handle);
  // A close can report a failure too, so the bulletin counts as written only after this check.
  if (files.fileFailed()) return files.lastFileError();
  return std::nullopt;
}

}  // namespace

std::optional<toolbox::FileErrorCode> writeBulletin(toolbox::FileLayer& files,
                                                    const std::string& path,
                                                    const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  files.replaceFile(path, text);
  if (!files.fileFailed()) return std::nullopt;
  // A board may keep its bulletins in a directory of its own where the door
  // may write the files but make none: there they are rewritten in place.
  if (files.lastFileError() == kDirectoryRefusesFile) return rewriteInPlace(files, path, text);
  return files.lastFileError();
}

void removeBulletinLeftovers(toolbox::FileLayer& files,
                             const std::array<std::string, 3>& bulletinFiles) {
  for (const std::string& path : bulletinFiles) {
    // An empty entry names no bulletin, so there is nothing beside it to look for.
    if (!path.empty()) files.removeLeftoverTemporaries(path);
  }
}

std::optional<ReadFault> writeBulletins(toolbox::FileLayer& files, const std::string& programDir,
                                        const std::array<std::string, 3>& bulletinFiles,
                                        const puzzle::ScoreTables& tables,
                                        const BulletinStamp& stamp) {
  // A fault ends the loop, but bulletins written in earlier rounds stay as they are.
  for (size_t i = 0; i < bulletinFiles.size(); ++i) {
    std::vector<std::string> lines;
    if (const auto fault = readTemplate(files, programDir, kBulletinTemplates[i], &lines)) {
      return ReadFault{kBulletinTemplates[i], fault->code};
    }
    // Index 0 is the ANSI bulletin. The plain form may take the lines over by move, since the next
    // round reads its template into a new vector.
    if (const auto code =
            writeBulletin(files, bulletinFiles[i],
                          i == 0 ? ansiBulletinLines(lines, tables, stamp)
                                 : plainBulletinLines(std::move(lines), tables, stamp))) {
      return ReadFault{bulletinFiles[i], *code};
    }
  }
  return std::nullopt;
}

}  // namespace talvenik::installation
