/*
 * Builds one sample game and checks the record both ways: byte by byte after encoding, and field
 * by field after reading back. The refusal tests start from the same sample text and overwrite a
 * few bytes, so a change to exampleBoard shifts the literals in nearly every test. The expected
 * strings pin the file layout itself, so reader and writer cannot drift together unnoticed.
 */
#include "puzzle/saved_puzzle.h"

#include <gtest/gtest.h>

#include "toolbox/text.h"

namespace talvenik::puzzle {
namespace {

// The example of the protocol description: 754 s played, hole at 1, West,
// clock on, FIG2.PUZ, position p holding tile 41 - p.
PuzzleBoard exampleBoard() {
  // The loop gives position 2 tile 39 and position 40 tile 1; with the hole tile at 1, the 40
  // tiles stand once each, as the reader demands. setHole comes after the tiles and must name the
  // place where the hole tile was put.
  PuzzleBoard board;
  board.tileAt[1] = kHoleTile;
  for (int p = 2; p <= kTileCount; ++p) board.tileAt[p] = static_cast<int16_t>(41 - p);
  setHole(board, 1);
  board.direction = Direction::kWest;
  board.clockShown = true;
  return board;
}

std::string exampleText() { return encodeSavedPuzzle(exampleBoard(), 754, "FIG2.PUZ"); }

TEST(SavedPuzzleTest, EncodesTheExample) {
  const std::string text = exampleText();
  ASSERT_EQ(119u, text.size());
  EXPECT_EQ("\xFB     754", text.substr(0, 9));
  EXPECT_EQ("40393837363534333231302928272625242322212019181716151413121110090807060504030201",
            text.substr(9, 80));
  // Bytes 90-106: screen row and column 1, "West" blank-padded to five, then position, tile row
  // and tile column 1, and -1 for a shown clock.
  EXPECT_EQ(" 1 1West  1 1 1-1", text.substr(89, 17));
  EXPECT_EQ("FIG2.PUZ    \xFB", text.substr(106));
  std::string scrambled = text;
  toolbox::scrambleText(scrambled, "pZ4!rW7e");
  EXPECT_EQ(std::string("\x7A\x4B\x65\x12\xA3\x48\x7F\x43\xA6\x48"), scrambled.substr(0, 10));
  EXPECT_EQ(std::string("\x51\x76\xCD"), scrambled.substr(116));
}

// The fields are moved away from the sample's values before writing, so a reader that fell back on
// fixed values would fail here.
TEST(SavedPuzzleTest, ReadsBackWhatWasWritten) {
  PuzzleBoard board = exampleBoard();
  board.direction = Direction::kEast;
  applyMove(board);  // refused at the left edge: nothing changes
  // The South move takes the hole from position 1 to 9, the first place of the second tile row.
  // That is tile row 2 but screen row 6, so mixing up the two kinds of row would show.
  board.direction = Direction::kSouth;
  ASSERT_TRUE(applyMove(board));
  board.direction = Direction::kEast;
  board.clockShown = false;
  // 86399 is the largest number of seconds the reader takes; RefusesDamagedFields holds 86400, the
  // first one refused.
  const std::optional<SavedGame> game =
      readSavedPuzzle(encodeSavedPuzzle(board, 86399, "fig1.puz"));
  ASSERT_TRUE(game);
  EXPECT_EQ(board.tileAt, game->board.tileAt);
  EXPECT_EQ(9, game->board.holePosition);
  EXPECT_EQ(6, game->board.holeScreenRow);
  EXPECT_EQ(1, game->board.holeScreenColumn);
  EXPECT_EQ(2, game->board.holeTileRow);
  EXPECT_EQ(Direction::kEast, game->board.direction);
  EXPECT_FALSE(game->board.clockShown);
  EXPECT_EQ(86399, game->secondsPlayed);
  EXPECT_EQ("fig1.puz", game->pictureName);
  // The record has no bytes for the picture offsets, so the reader must derive them from the
  // tiles.
  for (int p = 1; p <= kTileCount; ++p) {
    EXPECT_EQ(pictureOffsetOf(board.tileAt[p]), game->board.pictureOffset[p]);
  }
}

// Each case damages one field of the example; every one must be refused.
TEST(SavedPuzzleTest, RefusesDamagedFields) {
  struct Case {
    const char* what;
    // Counted from 1, as in the header's layout.
    int firstByte;
    // A std::string with an explicit length can hold a NUL. From a bare literal the NUL case would
    // shrink to "FIG2", overwrite the same four letters and leave the record undamaged.
    std::string bytes;
  };
  const Case cases[] = {
      {"tile 41", 10, "41"},
      {"tile 00", 12, "00"},
      {"tile twice", 12, "38"},
      {"tile not digits", 12, " 9"},
      {"hole row of another place", 90, " 6"},
      {"hole column of another place", 92, "11"},
      {"hole position without tile 40", 99, " 2"},
      {"hole position 0", 99, " 0"},
      {"hole position 41", 99, "41"},
      {"hole tile row", 101, " 2"},
      {"hole tile column", 103, " 0"},
      {"direction", 94, "Up   "},
      {"direction in lower case", 94, "west "},
      {"direction with a leading blank", 94, " West"},
      {"clock flag 1", 105, " 1"},
      {"clock flag blank", 105, "  "},
      {"played seconds negative", 2, "      -1"},
      {"played seconds of a day", 2, "   86400"},
      {"played seconds with a sign", 2, "    +754"},
      {"played seconds trailing blank", 2, "    754 "},
      {"played seconds blank", 2, "        "},
      {"played seconds with a letter", 2, "     7x4"},
      {"picture in a directory", 107, "../FIG2.PUZ "},
      {"picture absolute", 107, "/etc/passwd "},
      {"picture with a wildcard", 107, "FIG*.PUZ    "},
      {"picture with a NUL", 107, std::string("FIG2\0.PUZ   ", 12)},
      {"picture name too long", 107, "FIGURE123.PZ"},
      {"picture extension too long", 107, "FIG2.PUZZ   "},
      {"picture blank", 107, "            "},
      {"picture with an inner blank", 107, "FIG 2.PUZ   "},
      {"picture with a control byte", 107, "FIG2.PU\x1b   "},
  };
  // The untouched example must be readable, or the refusals below would prove nothing about the
  // damaged field.
  ASSERT_TRUE(readSavedPuzzle(exampleText()));
  for (const Case& c : cases) {
    std::string text = exampleText();
    text.replace(c.firstByte - 1, c.bytes.size(), c.bytes);
    // A changed length would be refused by itself and hide whether the field was checked.
    ASSERT_EQ(119u, text.size()) << c.what;
    EXPECT_FALSE(readSavedPuzzle(text)) << c.what;
  }
  // Cutting to 118 bytes takes away just the end marker, which the reader leaves to its caller, so
  // it is the length that must refuse.
  EXPECT_FALSE(readSavedPuzzle(exampleText().substr(0, 118)));
  EXPECT_FALSE(readSavedPuzzle(exampleText() + "x"));
}

TEST(SavedPuzzleTest, RefusesASolvedBoard) {
  // Tile p at position p with the hole at 40 is a consistent board, so tile and hole checks have
  // nothing to object to.
  PuzzleBoard board;
  for (int p = 1; p <= kTileCount; ++p) board.tileAt[p] = static_cast<int16_t>(p);
  setHole(board, kTileCount);
  EXPECT_FALSE(readSavedPuzzle(encodeSavedPuzzle(board, 10, "FIG1.PUZ")));
}

TEST(SavedPuzzleTest, AcceptsTheLayoutsVariants) {
  std::string text = exampleText();
  text.replace(1, 8, "00000754");  // leading zeros are digits too
  // The name may stand anywhere in its 12 bytes, since blanks are trimmed at both ends.
  text.replace(106, 12, "  FIG2.PUZ  ");
  const std::optional<SavedGame> game = readSavedPuzzle(text);
  ASSERT_TRUE(game);
  EXPECT_EQ(754, game->secondsPlayed);
  EXPECT_EQ("FIG2.PUZ", game->pictureName);
  EXPECT_TRUE(isPlainFileName("A"));
  EXPECT_TRUE(isPlainFileName("ABCDEFGH.XYZ"));
  // A dot needs at least one character on either side.
  EXPECT_FALSE(isPlainFileName("FIG2."));
  EXPECT_FALSE(isPlainFileName(".PUZ"));
}

}  // namespace
}  // namespace talvenik::puzzle
