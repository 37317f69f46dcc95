// The board of the sliding puzzle and its moves: an 80 x 25 picture cut into
// 40 tiles of 10 columns by 5 rows, 8 to a row. Positions and tiles are both
// numbered 1 to 40 row after row from the top left; tile 40 is the hole. The
// door and the remote client apply the same rules to their own copies.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace talvenik::puzzle {

inline constexpr int kTileHeight = 5;
inline constexpr int kTileWidth = 10;
inline constexpr int kTileRows = 25 / kTileHeight;           // 5
inline constexpr int kTilesPerRow = 80 / kTileWidth;         // 8
inline constexpr int kTileCount = kTileRows * kTilesPerRow;  // 40
inline constexpr int kHoleTile = kTileCount;

// The four moves, named by their words ("North", "South", "East", "West",
// as the saved puzzle writes them). For North and South the word names the
// way the hole moves; for East and West the way the sliding tile moves (East:
// the hole goes left).
enum class Direction : uint8_t { kNorth, kSouth, kEast, kWest };

// The word of a move: "North", "South", "East" or "West".
std::string_view directionWord(Direction direction);
// The move of a word, matched exactly; nothing for any other text.
std::optional<Direction> directionOfWord(std::string_view word);

// Indexed 1 to 40; index 0 is not used.
using TileArray = std::array<int16_t, kTileCount + 1>;

struct PuzzleBoard {
  TileArray tileAt{};         // the tile at each position; one position holds 40
  TileArray pictureOffset{};  // picture cell of the top-left cell of the tile shown there
  int16_t holePosition = 1;
  int16_t holeTileRow = 1;
  int16_t holeTileColumn = 1;
  int16_t holeScreenRow = 1;
  int16_t holeScreenColumn = 1;
  Direction direction = Direction::kWest;  // the move the next Enter performs
  bool clockShown = true;                  // the elapsed time drawn in the hole
  int32_t gameStart = 0;  // session seconds at which the game began, less time played
};

// Tile row (1..5) and column (1..8) of a position or tile n (1..40).
inline int tileRowOf(int n) { return (n - 1) / kTilesPerRow + 1; }
inline int tileColumnOf(int n) { return (n - 1) % kTilesPerRow + 1; }
// Top screen row and left screen column of place n.
inline int screenRowOf(int n) { return (tileRowOf(n) - 1) * kTileHeight + 1; }
inline int screenColumnOf(int n) { return (tileColumnOf(n) - 1) * kTileWidth + 1; }
// Picture cell index (0..1999) of the top-left cell of tile n.
inline int pictureOffsetOf(int tile) {
  return (screenRowOf(tile) - 1) * 80 + screenColumnOf(tile) - 1;
}

// Puts the hole at a position: the four hole fields, one place.
void setHole(PuzzleBoard& board, int position);

// Whether tileAt[i] = i for i = 1..count.
bool isSolved(const TileArray& tileAt, int count);

// Whether the board's direction may be performed from where the hole is.
bool moveAllowed(const PuzzleBoard& board);

// The position whose tile slides into the hole under the board's direction.
// REQUIRES: moveAllowed(board).
int sourcePosition(const PuzzleBoard& board);

// Performs the selected move when it is allowed: the tile and its picture
// offset go into the hole, the hole takes the source's place. Returns whether
// a move was made; a refused move changes nothing.
bool applyMove(PuzzleBoard& board);

// Whether tileAt holds the 40 tiles once each.
bool isPermutation(const TileArray& tileAt);

// Whether the arrangement can be brought back to solved by moves. REQUIRES:
// isPermutation(tileAt).
bool isSolvable(const TileArray& tileAt);

}  // namespace talvenik::puzzle
