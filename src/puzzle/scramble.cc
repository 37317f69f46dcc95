/*
 * Draws a random solvable starting board with the hole at place 1, and formats a position and tile
 * as short text.
 */
#include "puzzle/scramble.h"

#include <cmath>
#include <utility>

namespace talvenik::puzzle {

TileArray drawArrangement(toolbox::RandomGenerator& random) {
  TileArray tileAt{};
  std::array<bool, kTileCount + 1> used{};
  used[kHoleTile] = true;
  tileAt[1] = kHoleTile;
  for (int p = 2; p <= kTileCount; ++p) {
    int r;
    do {
      // The range test comes before used[r], so a draw outside 1 to 40 is repeated and not used as
      // an index.
      r = static_cast<int>(std::floor(kTileCount * random.next() + 1.0f));
    } while (r < 1 || r > kTileCount || used[r]);
    used[r] = true;
    tileAt[p] = static_cast<int16_t>(r);
  }
  // Swapping two tiles other than the hole flips the parity, which turns an unsolvable board into
  // a solvable one.
  if (!isSolvable(tileAt)) std::swap(tileAt[39], tileAt[40]);
  return tileAt;
}

std::string placementText(int position, int tile) {
  return placementEcho(position) + std::to_string(tile) + '\xFB';
}

std::string placementEcho(int position) {
  const int p = position % 100;
  return {static_cast<char>('0' + p / 10), static_cast<char>('0' + p % 10)};
}

}  // namespace talvenik::puzzle
