// The caller's files in the client's data directory: one score file that
// the client carries from board to board, and per board the unfinished game
// with its picture.
#pragma once

#include <optional>
#include <string>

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

}  // namespace talvenik::client
