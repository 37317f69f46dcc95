// The record of an unfinished game, 119 bytes in clear text:
//
//   1       0xFB
//   2-9     seconds already played, right-aligned in 8, blank-padded
//   10-89   tileAt[1..40], two digits each ("01".."40")
//   90-93   holeScreenRow, holeScreenColumn, two characters each (R2)
//   94-98   direction, blank-padded ("East ", "North")
//   99-106  holePosition, holeTileRow, holeTileColumn, clockShown (R2 each)
//   107-118 picture file name, blank-padded
//   119     0xFB
//
// R2 is a number right-aligned in two characters (" 1", "21", "-1"). On file
// and on the line the whole record is scrambled with the saved-puzzle key;
// the functions here take and give it unscrambled.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "puzzle/puzzle_board.h"

namespace talvenik::puzzle {

inline constexpr int kSavedPuzzleLength = 119;
inline constexpr int kPictureNameLength = 12;

// The record as its fields.
struct SavedGame {
  PuzzleBoard board;  // pictureOffset set for all 40 positions; gameStart 0
  int32_t secondsPlayed = 0;
  std::string pictureName;  // blanks trimmed
};

// The 119 bytes of the record; the picture name is blank-padded or cut to 12.
std::string encodeSavedPuzzle(const PuzzleBoard& board, int32_t secondsPlayed,
                              std::string_view pictureName);

// The record as it goes on file and on the line: encoded as above, then
// scrambled with the saved-puzzle key.
std::string scrambledSavedPuzzle(const PuzzleBoard& board, int32_t secondsPlayed,
                                 std::string_view pictureName, std::string_view puzzleKey);

// The fields of an unscrambled record, or nothing when any of them is not
// one this door could have written: a length other than 119; tiles other
// than 1 to 40 each once; hole fields that are not all of one place, or a
// place that does not hold tile 40; a direction other than the four words; a
// clock flag other than -1 or 0; played seconds that are not a whole number
// from 0 to 86399 after leading blanks; a board that is solved already; a
// picture name that is not a plain 8.3 name (no directory, no wildcard, no
// control byte) once blanks are trimmed. The marker bytes are left to the
// caller, who decides what a record without them means.
std::optional<SavedGame> readSavedPuzzle(std::string_view text);

// Whether name (blanks trimmed) is a plain DOS file name: 1 to 8 characters,
// optionally a dot and 1 to 3 more, none of them a blank, a control byte, a
// path separator, a wildcard or one of "<>|+=;,[] and the dot elsewhere.
bool isPlainFileName(std::string_view name);

}  // namespace talvenik::puzzle
