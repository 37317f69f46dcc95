// Unfinished games kept by the door in the installation's directory as the
// scrambled 119-byte saved puzzle: read back and checked, kept, removed. A
// local player's is "UTIL9.TB", kept when the sysop quits, forgotten when
// the picture is solved; a terminal caller's has a file of its own
// (terminal_saved_games.h). A client's caller's game is the client's to keep.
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

// Reads programDir + name (119 bytes), unscrambles it and returns it when its
// first or last byte is 0xFB and every field is one the door could have
// written, its picture one of this installation (isInstalledPicture: a saved
// game naming UTIL4.TB or TALVENIK.CFG is no game). A record read whole that
// fails is deleted; a shorter file stays; a file that cannot be opened or
// read (a sharing clash, no permission) stays and gets an "ERROR.LOG" line
// with the tag name + " (1)" (open) or " (2)" (read). Otherwise the result
// is empty: a new game.
std::string checkSavedPuzzle(Door& door, const std::string& name);

// Writes door.board, the time played so far and pictureName as the
// scrambled 119-byte saved puzzle, through a temporary file under the lock
// of the installation's writers. A failed write is logged as
// "UTIL9.TB (3)" and leaves the old file.
void keepUnfinishedGame(Door& door, const std::string& pictureName);

// Deletes "UTIL9.TB" when it is there.
void forgetUnfinishedGame(Door& door);

}  // namespace talvenik::session
