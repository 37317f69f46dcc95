/*
 * Checks the geometry of the board, its moves and its solvability test, and the arrangements that
 * drawArrangement deals. Solvability is judged in two independent ways, by isSolvable and by the
 * inversion count here, so a mistake in one shows up as a disagreement. Random boards come from
 * fixed seeds, which lets a failure be repeated.
 */
#include "puzzle/puzzle_board.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>

#include "puzzle/scramble.h"

namespace talvenik::puzzle {
namespace {

// Leaves direction at its default, West, which is refused with the hole in column 8, so a test
// sets a direction before it moves.
PuzzleBoard solvedBoard() {
  PuzzleBoard board;
  for (int p = 1; p <= kTileCount; ++p) {
    board.tileAt[p] = static_cast<int16_t>(p);
    board.pictureOffset[p] = static_cast<int16_t>(pictureOffsetOf(p));
  }
  setHole(board, kTileCount);
  return board;
}

// The textbook rule for a board of even width, counted a different way from
// the door's: the inversions among the tiles plus the hole's row counted
// from the bottom must be odd.
bool solvableByInversions(const TileArray& tileAt) {
  int inversions = 0;
  int holeRow = 0;
  for (int i = 1; i <= kTileCount; ++i) {
    if (tileAt[i] == kHoleTile) {
      holeRow = kTileRows - tileRowOf(i) + 1;
      continue;
    }
    for (int j = i + 1; j <= kTileCount; ++j) {
      if (tileAt[j] != kHoleTile && tileAt[j] < tileAt[i]) ++inversions;
    }
  }
  // The solved board has 0 inversions and its hole in row 1 from the bottom, which makes 1, odd. A
  // sideways slide changes neither number. A vertical one carries a tile past 7 others, which
  // changes the inversions by an odd number, and moves the hole one row, so the sum stays odd.
  return (inversions + holeRow) % 2 == 1;
}

TEST(PuzzleBoardTest, GeometryOfPlaces) {
  EXPECT_EQ(1, screenRowOf(1));
  EXPECT_EQ(71, screenColumnOf(8));
  EXPECT_EQ(21, screenRowOf(40));
  EXPECT_EQ(6, screenRowOf(9));
  EXPECT_EQ(1, screenColumnOf(9));
  EXPECT_EQ(0, pictureOffsetOf(1));
  // Tile 10 is in row 2, column 2: five full screen rows and ten cells come before it.
  EXPECT_EQ(5 * 80 + 10, pictureOffsetOf(10));
  EXPECT_EQ(20 * 80 + 70, pictureOffsetOf(40));
}

TEST(PuzzleBoardTest, SolvedOnlyWithTheHoleAtTheBottomRight) {
  PuzzleBoard board = solvedBoard();
  EXPECT_TRUE(isSolved(board.tileAt, kTileCount));
  board.direction = Direction::kNorth;
  ASSERT_TRUE(applyMove(board));  // every other tile is still home
  EXPECT_FALSE(isSolved(board.tileAt, kTileCount));
  // The hole went from 40 to 32 and tile 32 dropped to 40, so the first 31 places still match.
  EXPECT_TRUE(isSolved(board.tileAt, 31));
}

TEST(PuzzleBoardTest, MovesFromTheTopLeftCorner) {
  struct Case {
    Direction direction;
    bool allowed;
    int source;
  };
  const Case cases[] = {{Direction::kWest, true, 2},
                        {Direction::kSouth, true, 9},
                        {Direction::kNorth, false, 0},
                        {Direction::kEast, false, 0}};
  for (const Case& c : cases) {
    // Seeded anew for each case, so all four start from the same arrangement. It has the hole at
    // place 1, which setHole must match.
    toolbox::RandomGenerator random(7);
    PuzzleBoard board;
    board.tileAt = drawArrangement(random);
    setHole(board, 1);
    board.direction = c.direction;
    const PuzzleBoard before = board;
    EXPECT_EQ(c.allowed, applyMove(board)) << directionWord(c.direction);
    if (!c.allowed) {
      EXPECT_EQ(before.tileAt, board.tileAt);
      EXPECT_EQ(1, board.holePosition);
      continue;
    }
    EXPECT_EQ(c.source, board.holePosition);
    EXPECT_EQ(kHoleTile, board.tileAt[c.source]);
    EXPECT_EQ(before.tileAt[c.source], board.tileAt[1]);
    EXPECT_EQ(screenRowOf(c.source), board.holeScreenRow);
    EXPECT_EQ(screenColumnOf(c.source), board.holeScreenColumn);
  }
}

TEST(PuzzleBoardTest, RepeatedMoveStopsAtTheEdge) {
  PuzzleBoard board = solvedBoard();
  board.direction = Direction::kEast;  // the hole goes left
  int moves = 0;
  while (applyMove(board)) ++moves;
  // From column 8 to column 1 is seven steps, 40 down to 33. The eighth call is refused and ends
  // the loop.
  EXPECT_EQ(7, moves);
  EXPECT_EQ(33, board.holePosition);
  EXPECT_EQ(1, board.holeTileColumn);
  // Each tile of the row slid one place right, its picture with it.
  EXPECT_EQ(33, board.tileAt[34]);
  EXPECT_EQ(pictureOffsetOf(33), board.pictureOffset[34]);
  EXPECT_EQ(39, board.tileAt[40]);
}

TEST(PuzzleBoardTest, SolvabilityAgreesWithTheInversionRule) {
  std::mt19937 random(20261223);
  const Direction directions[] = {Direction::kNorth, Direction::kSouth, Direction::kEast,
                                  Direction::kWest};
  for (int round = 0; round < 300; ++round) {
    PuzzleBoard board = solvedBoard();
    for (int step = 0; step < 400; ++step) {
      board.direction = directions[random() % 4];
      // The result is ignored: a refused step leaves the board alone, and whatever the walk
      // reaches is solvable because it began solved.
      applyMove(board);
    }
    ASSERT_TRUE(solvableByInversions(board.tileAt));
    EXPECT_TRUE(isSolvable(board.tileAt));
    // One exchange of two tiles (not the hole) can never be undone by moves.
    int a = 1 + static_cast<int>(random() % kTileCount);
    int b = 1 + static_cast<int>(random() % kTileCount);
    // Steps past the hole, wrapping from 40 to 1. Exchanging two other tiles flips the parity of
    // the permutation while the hole keeps its place, which is why the result must be unsolvable.
    if (board.tileAt[a] == kHoleTile) a = a % kTileCount + 1;
    while (b == a || board.tileAt[b] == kHoleTile) b = b % kTileCount + 1;
    std::swap(board.tileAt[a], board.tileAt[b]);
    ASSERT_FALSE(solvableByInversions(board.tileAt));
    EXPECT_FALSE(isSolvable(board.tileAt));
  }
}

TEST(ScrambleTest, EveryArrangementCanBeSolved) {
  int exchanged = 0;
  for (uint32_t seed = 1; seed <= 2000; ++seed) {
    toolbox::RandomGenerator random(seed);
    const TileArray tileAt = drawArrangement(random);
    ASSERT_EQ(kHoleTile, tileAt[1]);
    ASSERT_TRUE(isPermutation(tileAt));
    ASSERT_TRUE(solvableByInversions(tileAt)) << "seed " << seed;
    // The same draws without the exchange: about half needed it.
    toolbox::RandomGenerator again(seed);
    TileArray drawn{};
    std::array<bool, kTileCount + 1> used{};
    // The hole already has place 1, so tile 40 counts as used before the first draw. The loop
    // below draws again until it meets an unused tile, and it must consume random numbers just as
    // drawArrangement does for the two to agree.
    used[kHoleTile] = true;
    drawn[1] = kHoleTile;
    for (int p = 2; p <= kTileCount; ++p) {
      int r;
      do r = static_cast<int>(kTileCount * again.next() + 1);
      while (used[r]);
      used[r] = true;
      drawn[p] = static_cast<int16_t>(r);
    }
    if (drawn != tileAt) {
      ++exchanged;
      // One exchange of the last two places turns an unsolvable deal into a solvable one. Neither
      // holds the hole, which is at 1.
      std::swap(drawn[39], drawn[40]);
      EXPECT_EQ(drawn, tileAt);
    }
  }
  // An even split of 2000 seeds gives 1000 with a standard deviation of about 22, so these limits
  // leave wide room for chance.
  EXPECT_GT(exchanged, 800);
  EXPECT_LT(exchanged, 1200);
}

TEST(ScrambleTest, PlacementWords) {
  EXPECT_EQ("0723\xFB", placementText(7, 23));
  // The first number is padded to two digits and the second is not: 2 and 5 give "02" and "5".
  EXPECT_EQ("025\xFB", placementText(2, 5));
  EXPECT_EQ("40", placementEcho(40));
  EXPECT_EQ("07", placementEcho(7));
}

}  // namespace
}  // namespace talvenik::puzzle
