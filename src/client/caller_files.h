// The caller's files in the client's data directory: one score file that
// the client carries from board to board, and per board the unfinished game
// with its picture.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "puzzle/protocol_constants.h"
#include "puzzle/saved_puzzle.h"
#include "puzzle/score_file.h"
#include "toolbox/file_layer.h"

namespace talvenik::client {

// The caller's score file, the same for every board.
inline constexpr const char* kCallerScoreFile = "talvenik.scores";

// The caller's score tables: the caller-wide file of directory (placeholders
// when it is missing or damaged), with the board-wide tables of the score
// files an older client kept per board ("<board>-<hash>.scores") merged
// in as a door merges. Taken-in files are removed once the caller-wide file
// holding them has been written; while it cannot be, they stay and are taken
// in again next time (a merge adds nothing twice).
puzzle::ScoreTables loadCallerScores(toolbox::FileLayer& files, const std::string& directory,
                                     const std::string& scoreKey);

// Merges a door's score file (1040 bytes, every slot whole) into tables as
// the door merges a client's: its board-wide records are added to the
// caller's, the ten best kept. The local table becomes the door's own (it
// is that board's, and boards ignore what a client sends of it).
void mergeDoorScores(puzzle::ScoreTables& tables, const std::string& doorFile,
                     const std::string& scoreKey);

// An unfinished game: the saved puzzle as it goes to the door (119 bytes,
// scrambled) and the picture file it was played on.
struct KeptGame {
  std::string record;
  std::string picture;
};

// Keeps game in one file, savedPath (record, then picture), replaced whole,
// so that a reader finds the old game or the new one and never one's record
// with the other's picture. An older client's separate picture file,
// picturePath, is removed afterwards. False when writing failed (the
// file then holds the old game or, after a late failure, the new one).
bool keepGame(toolbox::FileLayer& files, const std::string& savedPath,
              const std::string& picturePath, const KeptGame& game);

// The game that keepGame kept, or one an older client kept as two files (a
// 119-byte savedPath and picturePath); nothing when there is none or it is
// not whole: a record of 119 bytes and a picture file that holds a screen
// image. The record is not checked further here.
std::optional<KeptGame> keptGame(toolbox::FileLayer& files, const std::string& savedPath,
                                 const std::string& picturePath);

// Removes a kept game, in either form.
void forgetGame(toolbox::FileLayer& files, const std::string& savedPath,
                const std::string& picturePath);

// The base of the caller's file names for a board name field (25 bytes):
// the trimmed name with every byte but letters, digits, - and _ made _, a
// dash and eight hex digits of a hash of the whole field.
std::string boardFileBase(std::string_view boardField);

// The picture file's real length (7 + the length in its header) when bytes
// hold a screen image of at most 2001 cells: signature 0xFD and at least that
// many bytes; nothing otherwise.
std::optional<size_t> pictureFileLength(std::string_view bytes);

// All 20 slots of a door's score file (its first 1040 bytes) hold records a
// door writes, placeholders included.
bool isDoorScoreFile(std::string_view bytes, const std::string& scoreKey);

// A kept game that the door can go on with: its record unscrambled reads
// as a saved puzzle framed by acknowledgements.
struct ContinuableGame {
  KeptGame kept;
  puzzle::SavedGame game;
};

// The caller's files as one game with one board uses them: the caller-wide
// scores, and the board's unfinished game ("<board>-<hash>.saved").
class BoardFiles {
 public:
  // makeDirectory makes directory when it is missing, before the first file
  // is stored there; false when it cannot. Empty: the directory exists.
  BoardFiles(toolbox::FileLayer& files, std::string directory,
             std::function<bool()> makeDirectory, const puzzle::ProtocolConstants& protocol)
      : files_(files),
        directory_(std::move(directory)),
        makeDirectory_(std::move(makeDirectory)),
        protocol_(protocol) {}

  const std::string& directory() const { return directory_; }

  // The board the game is with, from its name field. REQUIRES: before the
  // board's game is looked at.
  void setBoard(std::string_view boardField) { base_ = boardFileBase(boardField); }

  // loadCallerScores of the directory.
  puzzle::ScoreTables callerScores();
  // Replaces the caller's score file; false when it cannot be written.
  bool keepCallerScores(const puzzle::ScoreTables& tables);

  // The board's unfinished game, when it is whole and can be continued.
  std::optional<ContinuableGame> continuableGame();
  // keepGame for the board; false when it or the directory failed.
  bool keepGame(const KeptGame& game);
  // forgetGame for the board.
  void forgetGame();

 private:
  std::string path(const char* suffix) const { return directory_ + "/" + base_ + suffix; }
  // The directory, made when the first file is stored in it.
  bool haveDirectory();

  toolbox::FileLayer& files_;
  std::string directory_;
  std::function<bool()> makeDirectory_;
  const puzzle::ProtocolConstants& protocol_;
  std::string base_;
  bool madeDirectory_ = false;
};

}  // namespace talvenik::client
