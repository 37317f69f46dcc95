/*
 * Tracks the hole on the 40-place board, carries out moves and judges arrangements. applyMove asks
 * moveAllowed first, takes the place from sourcePosition and finishes with setHole, so the tile
 * numbers and the hole's fields agree again when it returns. The checks isSolved, isPermutation
 * and isSolvable only read a tile array.
 */
#include "puzzle/puzzle_board.h"

#include <cstddef>
#include <cstdlib>
#include <iterator>

namespace talvenik::puzzle {

void setHole(PuzzleBoard& board, int position) {
  board.holePosition = static_cast<int16_t>(position);
  board.holeTileRow = static_cast<int16_t>(tileRowOf(position));
  board.holeTileColumn = static_cast<int16_t>(tileColumnOf(position));
  board.holeScreenRow = static_cast<int16_t>(screenRowOf(position));
  board.holeScreenColumn = static_cast<int16_t>(screenColumnOf(position));
}

namespace {

// Indexed by the value of Direction, and directionOfWord casts the index back, so the order must
// stay that of the enum.
constexpr std::string_view kWords[] = {"North", "South", "East", "West"};

}  // namespace

std::string_view directionWord(Direction direction) {
  return kWords[static_cast<size_t>(direction)];
}

std::optional<Direction> directionOfWord(std::string_view word) {
  for (size_t i = 0; i < std::size(kWords); ++i) {
    if (kWords[i] == word) return static_cast<Direction>(i);
  }
  return std::nullopt;
}

bool isSolved(const TileArray& tileAt, int count) {
  for (int i = 1; i <= count && i <= kTileCount; ++i) {
    if (tileAt[i] != i) return false;
  }
  return true;
}

// Each case asks whether a neighbour exists on the side the tile comes from. East draws it from
// the left, so the hole must be in column 2 or beyond.
bool moveAllowed(const PuzzleBoard& board) {
  switch (board.direction) {
    case Direction::kNorth:
      return board.holeTileRow >= 2;
    case Direction::kSouth:
      return board.holeTileRow <= kTileRows - 1;
    case Direction::kEast:
      return board.holeTileColumn >= 2;
    case Direction::kWest:
      return board.holeTileColumn <= kTilesPerRow - 1;
  }
  return false;
}

// With the hole at 20, North gives 12, South 28, East 19 and West 21.
int sourcePosition(const PuzzleBoard& board) {
  switch (board.direction) {
    case Direction::kNorth:
      return board.holePosition - kTilesPerRow;
    case Direction::kSouth:
      return board.holePosition + kTilesPerRow;
    case Direction::kEast:
      return board.holePosition - 1;
    case Direction::kWest:
      break;
  }
  return board.holePosition + 1;
}

bool applyMove(PuzzleBoard& board) {
  if (!moveAllowed(board)) return false;
  const int hole = board.holePosition;
  const int source = sourcePosition(board);
  board.pictureOffset[hole] = board.pictureOffset[source];
  board.tileAt[hole] = board.tileAt[source];
  // Only after the copy above, or the tile's number would be lost. The source's picture offset
  // stays as it was.
  board.tileAt[source] = kHoleTile;
  setHole(board, source);
  return true;
}

bool isPermutation(const TileArray& tileAt) {
  std::array<bool, kTileCount + 1> seen{};
  for (int p = 1; p <= kTileCount; ++p) {
    const int tile = tileAt[p];
    // The range test comes first because tile indexes seen.
    if (tile < 1 || tile > kTileCount || seen[tile]) return false;
    seen[tile] = true;
  }
  return true;
}

bool isSolvable(const TileArray& tileAt) {
  // Every move exchanges the hole with a neighbour: one transposition of the
  // 40 places, and one step of the hole's distance from its home. So the
  // parity of the permutation always equals the parity of that distance.
  std::array<bool, kTileCount + 1> visited{};
  int transpositions = 0;
  int hole = 0;
  for (int p = 1; p <= kTileCount; ++p) {
    if (tileAt[p] == kHoleTile) hole = p;
    if (visited[p]) continue;
    // With only tiles 1 and 2 exchanged, this cycle counts 2 places, less one: 1 transposition.
    // The hole is home at distance 0, so the parities differ and the board is unsolvable.
    for (int q = p; !visited[q]; q = tileAt[q]) {
      visited[q] = true;
      ++transpositions;
    }
    --transpositions;  // a cycle of n places is n - 1 transpositions
  }
  const int distance =
      std::abs(tileRowOf(hole) - kTileRows) + std::abs(tileColumnOf(hole) - kTilesPerRow);
  return transpositions % 2 == distance % 2;
}

}  // namespace talvenik::puzzle
