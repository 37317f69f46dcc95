#include "client/caller_files.h"

#include "client/door_game.h"
#include "puzzle/saved_puzzle.h"
#include "toolbox/text.h"

namespace talvenik::client {

namespace {

constexpr size_t kScoreFileLimit = 1 << 16;
constexpr size_t kSavedFileLimit = 1 << 15;

// A whole file of at most limit bytes, or nothing when it cannot be read.
std::optional<std::string> readWhole(toolbox::FileLayer& files, const std::string& name,
                                     size_t limit) {
  const int handle = files.openFile(name, 0, 4);
  if (files.fileFailed()) return std::nullopt;
  const int32_t size = files.fileSize(handle);
  std::optional<std::string> result;
  if (size > 0 && static_cast<size_t>(size) <= limit) {
    std::string bytes(static_cast<size_t>(size), '\0');
    files.readBlock(handle, bytes);
    if (!files.fileFailed()) result = std::move(bytes);
  } else if (size == 0) {
    result = std::string();
  }
  files.closeFile(handle);
  return result;
}

}  // namespace

puzzle::ScoreTables loadCallerScores(toolbox::FileLayer& files, const std::string& directory,
                                     const std::string& scoreKey) {
  const std::string own = directory + "/" + kCallerScoreFile;
  puzzle::ScoreTables tables = puzzle::freshScoreTables();
  if (std::optional<std::string> kept = readWhole(files, own, kScoreFileLimit)) {
    tables = puzzle::readScoreFile(*kept, scoreKey);
  }
  std::vector<std::string> older;
  for (const std::string& listed : files.listFiles(directory + "/*.scores", 1000)) {
    const std::string name = toolbox::trimBlanks(listed);
    if (name == kCallerScoreFile) continue;
    const std::string path = directory + "/" + name;
    if (std::optional<std::string> bytes = readWhole(files, path, kScoreFileLimit)) {
      puzzle::mergeScoreTables(tables.table, *bytes, scoreKey);
    }
    older.push_back(path);
  }
  if (older.empty()) return tables;
  files.replaceFile(own, puzzle::encodeScoreFile(tables, scoreKey));
  if (!files.fileFailed()) {
    for (const std::string& path : older) files.deleteFile(path);
  }
  return tables;
}

void mergeDoorScores(puzzle::ScoreTables& tables, const std::string& doorFile,
                     const std::string& scoreKey) {
  puzzle::mergeScoreTables(tables.table, doorFile, scoreKey);
  tables.localTable = puzzle::readScoreFile(doorFile, scoreKey).localTable;
}

bool keepGame(toolbox::FileLayer& files, const std::string& savedPath,
              const std::string& picturePath, const KeptGame& game) {
  files.replaceFile(savedPath, game.record + game.picture);
  if (files.fileFailed()) return false;
  if (files.fileExists(picturePath)) files.deleteFile(picturePath);
  return true;
}

std::optional<KeptGame> keptGame(toolbox::FileLayer& files, const std::string& savedPath,
                                 const std::string& picturePath) {
  constexpr size_t kRecord = puzzle::kSavedPuzzleLength;
  std::optional<std::string> saved = readWhole(files, savedPath, kSavedFileLimit);
  if (!saved || saved->size() < kRecord) return std::nullopt;
  KeptGame game{saved->substr(0, kRecord), saved->substr(kRecord)};
  if (game.picture.empty()) {
    // An older client's game: the picture beside it.
    std::optional<std::string> picture = readWhole(files, picturePath, kSavedFileLimit);
    if (!picture) return std::nullopt;
    game.picture = std::move(*picture);
  }
  const std::optional<size_t> length = pictureFileLength(game.picture);
  if (!length) return std::nullopt;
  game.picture.resize(*length);
  return game;
}

void forgetGame(toolbox::FileLayer& files, const std::string& savedPath,
                const std::string& picturePath) {
  if (files.fileExists(savedPath)) files.deleteFile(savedPath);
  if (files.fileExists(picturePath)) files.deleteFile(picturePath);
}

}  // namespace talvenik::client
