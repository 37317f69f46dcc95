#include "installation/kept_wins.h"

#include <set>

#include "installation/installation_files.h"
#include "installation/score_bulletins.h"
#include "toolbox/text.h"

namespace talvenik::installation {

namespace {

constexpr int kKeptWinsAtOnce = 1000;
// Temporary files are "NAME.~N", N one digit.
constexpr char kTemporaryPattern[] = "*.~?";
constexpr int kTemporariesAtOnce = 1000;

}  // namespace

std::string keptWinName(std::string_view nodeTag, uint64_t token) {
  std::string node;
  for (const char c : nodeTag) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    node += plain ? c : '_';
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string digits(12, '0');
  for (int i = 11; i >= 0; --i, token >>= 4) digits[static_cast<size_t>(i)] = kHex[token & 0xF];
  return fileOfPattern(kKeptWinPattern, node + "-" + digits);
}

std::optional<ReadFault> keepWin(toolbox::FileLayer& files, const std::string& programDir,
                                 const std::string& name, const puzzle::ScoreTables& tables,
                                 std::string_view scoreKey) {
  files.replaceFile(programDir + name, puzzle::encodeScoreFile(tables, scoreKey));
  if (files.fileFailed()) return ReadFault::atStep(name, 3, files.lastFileError());
  return std::nullopt;
}

std::vector<std::string> keptWins(toolbox::FileLayer& files, const std::string& programDir) {
  std::vector<std::string> names;
  for (const std::string& listed : files.listFiles(programDir + kKeptWinPattern, kKeptWinsAtOnce)) {
    names.push_back(toolbox::trimTrailingBlanks(listed));
  }
  return names;
}

std::vector<std::string> mergeKeptWins(toolbox::FileLayer& files, const std::string& programDir,
                                       puzzle::ScoreTables& tables, std::string_view scoreKey) {
  std::vector<std::string> merged;
  for (const std::string& name : keptWins(files, programDir)) {
    std::string bytes;
    const auto fault =
        readFileBlock(files, programDir + name, puzzle::kScoreFileLength, name, &bytes);
    // A short file was never a whole kept win: it holds nothing to keep.
    if (fault && fault->code != toolbox::kInputPastEnd) continue;
    if (!fault) puzzle::mergeScoreFile(tables, bytes, scoreKey);
    merged.push_back(name);
  }
  return merged;
}

void removeKeptWins(toolbox::FileLayer& files, const std::string& programDir,
                    const std::vector<std::string>& names) {
  for (const std::string& name : names) files.deleteFile(programDir + name);
}

void removeLeftoverTemporaries(toolbox::FileLayer& files, const std::string& programDir,
                               const std::array<std::string, 3>& bulletinFiles) {
  // The door's own files are always looked at: a link at one of their
  // temporary names is no file, and the listing shows none.
  std::set<std::string> targets = {kScoreFile, kSavedGameFile};
  for (const std::string& listed :
       files.listFiles(programDir + kTemporaryPattern, kTemporariesAtOnce)) {
    const std::string name = toolbox::trimTrailingBlanks(listed);
    targets.insert(name.substr(0, name.size() - 3));
  }
  // The file layer finds each target's temporaries again, so that it alone
  // says which are left over.
  for (const std::string& target : targets) files.removeLeftoverTemporaries(programDir + target);
  removeBulletinLeftovers(files, bulletinFiles);
}

}  // namespace talvenik::installation
