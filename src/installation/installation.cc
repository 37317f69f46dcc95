/*
 * Reads the installation's files through the file layer and turns two settings into numbers. Each
 * reader opens, reads and closes, asking after a step whether it failed, and reports a failure as
 * a ReadFault numbered by that step. Contents gather in local variables and reach the caller's
 * object at the end, so a fault leaves it unchanged.
 */
#include "installation/installation.h"

#include <algorithm>

#include "installation/installation_files.h"
#include "puzzle/score_file.h"
#include "toolbox/leading_number.h"
#include "toolbox/text.h"

namespace talvenik::installation {

std::string programDirOf(const std::string& programPath) {
  if (programPath.empty()) return "";
  // The position counts from 1, with 0 for not found, so it serves as the length to keep:
  // "/door/talvenik" gives 6 and "/door/".
  const int slash =
      toolbox::findTextBackward(static_cast<int>(programPath.size()), programPath, "/");
  return slash == 0 ? "" : programPath.substr(0, slash);
}

int baseFromSetting(const std::string& text) {
  const std::string last = text.size() > 3 ? text.substr(text.size() - 3) : text;
  int value = 0;
  for (char c : last) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else
      break;
    // 3E8 builds up as 3, then 3 * 16 + 14 = 62, then 62 * 16 + 8 = 1000. The first character that
    // is no hexadecimal digit ends the number, and text starting with one gives 0.
    value = value * 16 + digit;
  }
  return value;
}

int irqFromSetting(const std::string& text) {
  return std::clamp(toolbox::roundToInt32(toolbox::leadingNumber(text)), -32768, 32767);
}

std::optional<ReadFault> readConfigurationFile(toolbox::FileLayer& files,
                                               const std::string& programDir, DoorConfig* config) {
  const int handle =
      files.openFile(programDir + kConfigurationFile, toolbox::kReadAccess, toolbox::kDenyNone);
  if (files.fileFailed()) return ReadFault::atStep(kConfigurationFile, 1, files.lastFileError());
  std::string lines[8];
  for (int i = 0; i < 8; ++i) {
    std::string line = files.readLine(handle, 80);
    if (files.fileFailed()) {
      // Step 1 is the open, so the line at index i is step i + 2: a failure on the fourth line is
      // step 5. The fault is built before the file is closed, so the close cannot replace its
      // code.
      const ReadFault fault = ReadFault::atStep(kConfigurationFile, i + 2, files.lastFileError());
      files.closeFile(handle);
      return fault;
    }
    // The first two lines keep their leading blanks.
    lines[i] = i < 2 ? toolbox::trimTrailingBlanks(line) : toolbox::trimBlanks(line);
  }
  files.closeFile(handle);
  if (files.fileFailed()) return ReadFault::atStep(kConfigurationFile, 10, files.lastFileError());

  config->boardName = lines[0];
  // Rounding comes after the multiplication, so 1.5 minutes becomes 90 seconds.
  config->playLimitSeconds = toolbox::roundToInt32(toolbox::leadingNumber(lines[3]) * 60);
  for (int i = 0; i < 3; ++i) config->bulletinFiles[i] = lines[4 + i];
  return std::nullopt;
}

std::optional<ReadFault> readFileBlock(toolbox::FileLayer& files, const std::string& path,
                                       size_t length, const std::string& tagName,
                                       std::string* bytes) {
  const int handle = files.openFile(path, toolbox::kReadAccess, toolbox::kDenyNone);
  if (files.fileFailed()) return ReadFault::atStep(tagName, 1, files.lastFileError());
  // The string's size tells readBlock how many bytes to read.
  std::string read(length, ' ');
  files.readBlock(handle, read);
  if (files.fileFailed()) {
    const ReadFault fault = ReadFault::atStep(tagName, 2, files.lastFileError());
    files.closeFile(handle);
    return fault;
  }
  files.closeFile(handle);
  if (files.fileFailed()) return ReadFault::atStep(tagName, 3, files.lastFileError());
  *bytes = std::move(read);
  return std::nullopt;
}

std::optional<ReadFault> readScoreFileBytes(toolbox::FileLayer& files,
                                            const std::string& programDir, ScoreFileReading reading,
                                            std::string* bytes) {
  const bool whole = reading == ScoreFileReading::kWhole;
  const int handle =
      files.openFile(programDir + kScoreFile, toolbox::kReadAccess, toolbox::kDenyNone);
  // Has to come before the general check below, which would report a missing file as a fault.
  // Clearing bytes keeps a caller from taking old contents for the file's.
  if (!whole && files.lastFileError() == toolbox::kFileNotFound) {
    bytes->clear();
    return std::nullopt;
  }
  if (files.fileFailed()) return ReadFault::atStep("SCORE FILE", 1, files.lastFileError());

  size_t length = puzzle::kScoreFileLength;
  if (!whole) {
    // A file of 600 bytes is read as 600 and one of 1500 as 1040; the lower bound keeps a negative
    // size from becoming a huge length.
    length = static_cast<size_t>(std::clamp(files.fileSize(handle), 0, puzzle::kScoreFileLength));
  }
  std::string read(length, '\0');
  // A failure in fileSize skips the read, so its code is the one reported below. An empty file
  // needs no read and succeeds with no bytes.
  if (!files.fileFailed() && !read.empty()) files.readBlock(handle, read);
  if (files.fileFailed()) {
    const ReadFault fault = ReadFault::atStep("SCORE FILE", 2, files.lastFileError());
    files.closeFile(handle);
    return fault;
  }
  files.closeFile(handle);
  if (whole && files.fileFailed()) return ReadFault::atStep("SCORE FILE", 3, files.lastFileError());
  *bytes = std::move(read);
  return std::nullopt;
}

}  // namespace talvenik::installation
