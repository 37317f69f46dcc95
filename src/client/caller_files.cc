/*
 * Loads, merges, stores and removes the caller's score file and unfinished games through the
 * toolbox's file layer. The free functions work on the paths they are given; BoardFiles binds them
 * to one directory, one set of keys and one board, so setBoard has to come before its game
 * methods, while its score methods do not use the board's name. New data is written before the
 * older files it replaces are deleted, so a failed write leaves those in place.
 */
#include "client/caller_files.h"

#include <cstdio>

#include "display/screen_image.h"
#include "puzzle/commands.h"
#include "toolbox/text.h"

namespace talvenik::client {

namespace {

// A file above its limit, 65536 bytes for scores or 32768 for a game, counts as unreadable and is
// not loaded in part.
constexpr size_t kScoreFileLimit = 1 << 16;
constexpr size_t kSavedFileLimit = 1 << 15;

// A whole file of at most limit bytes, or nothing when it cannot be read.
std::optional<std::string> readWhole(toolbox::FileLayer& files, const std::string& name,
                                     size_t limit) {
  const int handle = files.openFile(name, toolbox::kReadAccess, toolbox::kDenyNone);
  if (files.fileFailed()) return std::nullopt;
  const int32_t size = files.fileSize(handle);
  std::optional<std::string> result;
  if (size > 0 && static_cast<size_t>(size) <= limit) {
    std::string bytes(static_cast<size_t>(size), '\0');
    files.readBlock(handle, bytes);
    if (!files.fileFailed()) result = std::move(bytes);
  } else if (size == 0) {
    // An empty file is a successful read, so it gives an empty string instead of nothing.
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
    // The pattern matches the caller-wide file too; without this skip it would join the older
    // files and be deleted after the write below.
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
  // The picture is inside savedPath by now. One left behind does no harm, since keptGame looks at
  // it only when the saved file ends right after the record.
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
  // Cuts off whatever follows the image: a header length of 2000 keeps 7 + 2000 = 2007 bytes.
  game.picture.resize(*length);
  return game;
}

void forgetGame(toolbox::FileLayer& files, const std::string& savedPath,
                const std::string& picturePath) {
  // The saved file goes first, because a picture left alone is no game to keptGame.
  if (files.fileExists(savedPath)) files.deleteFile(savedPath);
  if (files.fileExists(picturePath)) files.deleteFile(picturePath);
}

std::string boardFileBase(std::string_view boardField) {
  std::string name = toolbox::trimBlanks(boardField);
  for (char& c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_';
    if (!plain) c = '_';
  }
  // The hash runs over the field as it came, so "A B" and "A_B", which both turn into A_B, still
  // get different suffixes. Another hash would leave games already kept under their present names
  // unfound.
  uint32_t hash = 2166136261u;  // FNV-1a
  for (char c : boardField) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "-%08x", hash);
  return name + suffix;
}

std::optional<size_t> pictureFileLength(std::string_view bytes) {
  const display::DecodedScreenImage image = display::decodeScreenImage(bytes);
  if (!image.ok() || image.length == 0 || image.length > display::kImageBytes) return std::nullopt;
  return static_cast<size_t>(display::kImageHeaderBytes + image.length);
}

bool isDoorScoreFile(std::string_view bytes, const std::string& scoreKey) {
  if (bytes.size() < static_cast<size_t>(puzzle::kScoreFileLength)) return false;
  const std::string_view file = bytes.substr(0, puzzle::kScoreFileLength);
  return puzzle::scoreFileRecords(file, scoreKey).size() == 10 &&
         puzzle::scoreFileLocalRecords(file, scoreKey).size() == 10;
}

bool BoardFiles::haveDirectory() {
  // Success is remembered, while a failure is tried again at the next call. Without a
  // makeDirectory_ the flag stays false and the return below still answers true.
  if (!madeDirectory_ && makeDirectory_) madeDirectory_ = makeDirectory_();
  return madeDirectory_ || !makeDirectory_;
}

puzzle::ScoreTables BoardFiles::callerScores() {
  return loadCallerScores(files_, directory_, protocol_.scoreKey);
}

bool BoardFiles::keepCallerScores(const puzzle::ScoreTables& tables) {
  if (!haveDirectory()) return false;
  files_.replaceFile(directory_ + "/" + kCallerScoreFile,
                     puzzle::encodeScoreFile(tables, protocol_.scoreKey));
  return !files_.fileFailed();
}

std::optional<ContinuableGame> BoardFiles::continuableGame() {
  std::optional<KeptGame> kept = keptGame(files_, path(".saved"), path(".picture"));
  if (!kept) return std::nullopt;
  // Only this copy is unscrambled; the kept record stays in the form that goes to the door.
  // keptGame has made sure of its full length, so front and back are valid.
  std::string clear = kept->record;
  toolbox::scrambleText(clear, protocol_.puzzleKey);
  if (clear.front() != puzzle::kAcknowledgement || clear.back() != puzzle::kAcknowledgement) {
    return std::nullopt;
  }
  std::optional<puzzle::SavedGame> game = puzzle::readSavedPuzzle(clear);
  if (!game) return std::nullopt;
  return ContinuableGame{std::move(*kept), std::move(*game)};
}

bool BoardFiles::keepGame(const KeptGame& game) {
  // Nothing is written when the directory cannot be made. The client:: is needed because the
  // member hides the free function of the same name.
  return haveDirectory() && client::keepGame(files_, path(".saved"), path(".picture"), game);
}

void BoardFiles::forgetGame() { client::forgetGame(files_, path(".saved"), path(".picture")); }

}  // namespace talvenik::client
