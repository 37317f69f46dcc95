// A local player's unfinished game, "UTIL9.TB" in the installation: kept
// when the sysop quits, forgotten when the picture is solved. A remote
// caller's game is the client's to keep.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "puzzle/puzzle_board.h"
#include "session/door.h"

namespace talvenik::session {

// Writes board, secondsPlayed and pictureName as the scrambled 119-byte
// saved puzzle into programDir + file, through a temporary file under the
// lock of the installation's writers. A failed write is logged as file +
// " (3)", leaves the old file and gives false.
bool keepSavedGame(Door& door, const std::string& file, const puzzle::PuzzleBoard& board,
                   int32_t secondsPlayed, std::string_view pictureName);

// Deletes programDir + file when it is there; a file that will not go is
// logged as file + " (4)" with the file layer's code.
void removeSavedGame(Door& door, const std::string& file);

// Writes door.board, the time played so far and pictureName as the
// scrambled 119-byte saved puzzle, through a temporary file under the lock
// of the installation's writers. A failed write is logged as
// "UTIL9.TB (3)" and leaves the old file.
void keepUnfinishedGame(Door& door, const std::string& pictureName);

// Deletes "UTIL9.TB" when it is there.
void forgetUnfinishedGame(Door& door);

}  // namespace talvenik::session
