/*
 * Writes a game as a text record of fixed length and reads it back. encodeSavedPuzzle appends the
 * fields at set widths and readSavedPuzzle fetches each by its byte position, so a change of width
 * in one must be matched in the other. The reader refuses the whole record at the first field that
 * fails. It rebuilds the picture offsets from the tiles, since the record does not hold them.
 */
#include "puzzle/saved_puzzle.h"

#include <algorithm>
#include <cstdio>

#include "toolbox/text.h"

namespace talvenik::puzzle {

namespace {

constexpr int32_t kSecondsPerDay = 86400;

// The width is a minimum: a longer number is not cut and would push every later field out of
// place, so callers must pass values that fit.
std::string rightAligned(int32_t value, int width) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%*d", width, static_cast<int>(value));
  return buffer;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A field of blanks, then an optional minus, then at least one digit up to
// its end: the way this record writes every number.
std::optional<int32_t> alignedNumber(std::string_view field) {
  size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  const bool negative = i < field.size() && field[i] == '-';
  if (negative) ++i;
  // Refuses an empty field, one of blanks only and a lone minus.
  if (i == field.size()) return std::nullopt;
  int32_t value = 0;
  for (; i < field.size(); ++i) {
    // The limit is tested before the multiplication: from 100,000,000 the next value is at most
    // 1,000,000,009, which still fits 32 bits.
    if (!isDigit(field[i]) || value > 100'000'000) return std::nullopt;
    value = value * 10 + (field[i] - '0');
  }
  return negative ? -value : value;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

std::string encodeSavedPuzzle(const PuzzleBoard& board, int32_t secondsPlayed,
                              std::string_view pictureName) {
  // The field holds eight digits; a longer time could not be read back.
  std::string text = "\xFB" + rightAligned(std::clamp(secondsPlayed, 0, 99'999'999), 8);
  for (int p = 1; p <= kTileCount; ++p) {
    char two[8];
    // Tiles are padded with a zero, not a blank: tile 7 is written "07", and the reader insists on
    // two digits.
    std::snprintf(two, sizeof two, "%02d", board.tileAt[p] % 100);
    text += two;
  }
  text += rightAligned(board.holeScreenRow, 2) + rightAligned(board.holeScreenColumn, 2);
  // The field is five bytes wide, so "East" and "West" gain a blank that the reader strips again.
  std::string direction = (std::string(directionWord(board.direction)) + " ").substr(0, 5);
  direction.resize(5, ' ');
  text += direction;
  text += rightAligned(board.holePosition, 2) + rightAligned(board.holeTileRow, 2) +
          rightAligned(board.holeTileColumn, 2) + rightAligned(board.clockShown ? -1 : 0, 2);
  std::string name(pictureName.substr(0, kPictureNameLength));
  name.resize(kPictureNameLength, ' ');
  text += name + "\xFB";
  return text;
}

// The split is at the first dot, so a second one falls into the extension and is refused there as
// a listed character. A name without a dot passes, but one that ends in its only dot does not.
bool isPlainFileName(std::string_view name) {
  name = trimmed(name);
  const size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || extension.size() > 3) return false;
  if (dot != std::string_view::npos && extension.empty()) return false;
  for (std::string_view part : {base, extension}) {
    for (char c : part) {
      // Unsigned, so that bytes from 128 up do not compare as negative and get refused as control
      // bytes.
      const auto byte = static_cast<unsigned char>(c);
      if (byte <= ' ' || byte == 127) return false;
      if (std::string_view("\\/:*?\"<>|+=;,[].").find(c) != std::string_view::npos) return false;
    }
  }
  return true;
}

std::optional<SavedGame> readSavedPuzzle(std::string_view text) {
  if (text.size() != kSavedPuzzleLength) return std::nullopt;
  // Byte positions count from 1. The length check above must come first, as it keeps the fields
  // inside the text.
  auto field = [&](int firstByte, int length) { return text.substr(firstByte - 1, length); };

  SavedGame game;
  PuzzleBoard& board = game.board;

  const std::optional<int32_t> played = alignedNumber(field(2, 8));
  if (!played || *played < 0 || *played >= kSecondsPerDay) return std::nullopt;
  game.secondsPlayed = *played;

  for (int p = 1; p <= kTileCount; ++p) {
    // Place 1 is at bytes 10 and 11 and place 40 at 88 and 89, just before the hole's screen row
    // at 90.
    const std::string_view two = field(10 + 2 * (p - 1), 2);
    if (!isDigit(two[0]) || !isDigit(two[1])) return std::nullopt;
    board.tileAt[p] = static_cast<int16_t>((two[0] - '0') * 10 + (two[1] - '0'));
  }
  // A permutation guarantees one hole and tile numbers that pictureOffsetOf can take. A solved
  // board is refused as well.
  if (!isPermutation(board.tileAt) || isSolved(board.tileAt, kTileCount)) return std::nullopt;
  for (int p = 1; p <= kTileCount; ++p) {
    board.pictureOffset[p] = static_cast<int16_t>(pictureOffsetOf(board.tileAt[p]));
  }

  const std::optional<int32_t> position = alignedNumber(field(99, 2));
  if (!position || *position < 1 || *position > kTileCount) return std::nullopt;
  if (board.tileAt[*position] != kHoleTile) return std::nullopt;
  setHole(board, *position);
  // These four repeat what the position already implies and must agree with setHole. A hole at 20
  // needs screen row 11, screen column 31, tile row 3 and tile column 4. An unreadable field is an
  // empty optional, which equals no number and so fails too.
  const std::optional<int32_t> hole[] = {alignedNumber(field(90, 2)), alignedNumber(field(92, 2)),
                                         alignedNumber(field(101, 2)),
                                         alignedNumber(field(103, 2))};
  const int expected[] = {board.holeScreenRow, board.holeScreenColumn, board.holeTileRow,
                          board.holeTileColumn};
  for (int i = 0; i < 4; ++i) {
    if (hole[i] != expected[i]) return std::nullopt;
  }

  std::string_view direction = field(94, 5);
  while (!direction.empty() && direction.back() == ' ') direction.remove_suffix(1);
  const std::optional<Direction> move = directionOfWord(direction);
  if (!move) return std::nullopt;
  board.direction = *move;

  const std::optional<int32_t> clock = alignedNumber(field(105, 2));
  // An empty optional differs from both values, so it is refused here and the next line can read
  // clock.
  if (clock != -1 && clock != 0) return std::nullopt;
  board.clockShown = *clock == -1;

  const std::string_view name = field(107, kPictureNameLength);
  if (!isPlainFileName(name)) return std::nullopt;
  game.pictureName = std::string(trimmed(name));
  return game;
}

// Encoding comes first because the key is applied to the finished record. readSavedPuzzle takes no
// key, so its caller must undo the scrambling beforehand.
std::string scrambledSavedPuzzle(const PuzzleBoard& board, int32_t secondsPlayed,
                                 std::string_view pictureName, std::string_view puzzleKey) {
  std::string record = encodeSavedPuzzle(board, secondsPlayed, pictureName);
  toolbox::scrambleText(record, puzzleKey);
  return record;
}

}  // namespace talvenik::puzzle
