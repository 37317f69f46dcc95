/*
 * Checks the key translation with a table of character, scan code and expected bytes, covering
 * plain keys, both ends of the two function key ranges and a key that sends nothing.
 */
#include "client/board_keys.h"

#include <gtest/gtest.h>

#include <tuple>

namespace talvenik::client {
namespace {

TEST(BoardKeysTest, KeysBecomeWhatBoardsExpect) {
  const std::tuple<uint8_t, uint8_t, std::string> cases[] = {
      {'a', 0, "a"},       {13, 0, "\r"},     {0, 72, "\x1b[A"}, {0, 80, "\x1b[B"},
      {0, 77, "\x1b[C"},   {0, 75, "\x1b[D"}, {0, 71, "\x1b[H"}, {0, 79, "\x1b[K"},
      {0, 83, "\x7f"},     {0, 59, "\x1bOP"}, {0, 62, "\x1bOS"}, {0, 63, "\x1b[15~"},
      {0, 67, "\x1b[20~"}, {0, 134, ""},
  };
  for (const auto& [character, scan, bytes] : cases) {
    // The casts print the codes as numbers, since a uint8_t would be streamed as a character.
    EXPECT_EQ(bytes, boardBytesOfKey(character, scan)) << int(character) << " " << int(scan);
  }
}

}  // namespace
}  // namespace talvenik::client
