// The terminal model's sequences beyond plain printing and positioning: what
// each does to a screen of known rows and to the cursor, and which ones the
// model counts as not known.
#include "terminal_play/caller_terminal_model.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace talvenik::terminal_play {
namespace {

// The first ten columns of the first four rows, rows joined with '|'.
std::string topCorner(const CallerTerminalModel& terminal) {
  const uint8_t* cells = terminal.cells();
  std::string text;
  for (int r = 0; r < 4; ++r) {
    if (r > 0) text += '|';
    for (int c = 0; c < 10; ++c) text += static_cast<char>(cells[(r * 80 + c) * 2]);
  }
  return text;
}

struct ModelCase {
  const char* name;
  CallerTerminalModel::Options terminal;
  const char* bytes;   // sent with the cursor on row 2, column 3; then a '*'
  const char* corner;  // topCorner() after
  int scrolls;
  int unknown;
  const char* firstUnknown;
};

using ModelWrap = CallerTerminalModel::Wrap;
constexpr CallerTerminalModel::Options kAnsi{ModelWrap::kAtOnce};
const ModelCase kModelCases[] = {
    {"a column alone", kAnsi, "\x1b[5G", "abcdefghij|klmn*pqrst|uvwxyzABCD|EFGHIJKLMN", 0, 0, ""},
    {"a row alone", kAnsi, "\x1b[4d", "abcdefghij|klmnopqrst|uvwxyzABCD|EF*HIJKLMN", 0, 0, ""},
    {"line erased up to the cursor", kAnsi, "\x1b[1K",
     "abcdefghij|  *nopqrst|uvwxyzABCD|EFGHIJKLMN", 0, 0, ""},
    {"line erased whole", kAnsi, "\x1b[2K", "abcdefghij|  *       |uvwxyzABCD|EFGHIJKLMN", 0, 0,
     ""},
    {"display erased from the cursor, which stays", kAnsi, "\x1b[J",
     "abcdefghij|kl*       |          |          ", 0, 0, ""},
    {"display erased up to the cursor", kAnsi, "\x1b[1J",
     "          |  *nopqrst|uvwxyzABCD|EFGHIJKLMN", 0, 0, ""},
    {"display cleared homes the cursor wrapping at once", kAnsi, "\x1b[2J",
     "*         |          |          |          ", 0, 0, ""},
    {"display cleared keeps it on a VT-style terminal",
     {ModelWrap::kPending},
     "\x1b[2J",
     "          |  *       |          |          ",
     0,
     0,
     ""},
    {"characters erased, the cursor staying", kAnsi, "\x1b[3X",
     "abcdefghij|kl*  pqrst|uvwxyzABCD|EFGHIJKLMN", 0, 0, ""},
    {"lines inserted", kAnsi, "\x1b[2L", "abcdefghij|  *       |          |klmnopqrst", 0, 0, ""},
    {"more lines inserted than there are", kAnsi, "\x1b[99L",
     "abcdefghij|  *       |          |          ", 0, 0, ""},
    {"a line deleted", kAnsi, "\x1b[M", "abcdefghij|uv*xyzABCD|EFGHIJKLMN|          ", 0, 0, ""},
    {"scrolled up, counted", kAnsi, "\x1b[S", "klmnopqrst|uv*xyzABCD|EFGHIJKLMN|          ", 1, 0,
     ""},
    {"scrolled down, counted", kAnsi, "\x1b[2T", "          |  *       |abcdefghij|klmnopqrst", 2,
     0, ""},
    {"the last character repeated", kAnsi, "x\x1b[3b",
     "abcdefghij|klxxxx*rst|uvwxyzABCD|EFGHIJKLMN", 0, 0, ""},
    // At the last column the repeat takes the pending wrap as printing does.
    {"a repeat wraps like printing",
     {ModelWrap::kPending},
     "\x1b[80Gx\x1b[b",
     "abcdefghij|klmnopqrst|x*wxyzABCD|EFGHIJKLMN",
     0,
     0,
     ""},
    {"a character set designated, nothing shown", kAnsi, "\x1b(B\x1b)0",
     "abcdefghij|kl*nopqrst|uvwxyzABCD|EFGHIJKLMN", 0, 0, ""},
    {"the primary font", kAnsi, "\x1b[0;10m", "abcdefghij|kl*nopqrst|uvwxyzABCD|EFGHIJKLMN", 0, 0,
     ""},
    {"a four-byte character is one cell",
     {ModelWrap::kAtOnce, true},
     "\xF0\x9F\x98\x80",
     "abcdefghij|kl?*opqrst|uvwxyzABCD|EFGHIJKLMN",
     0,
     0,
     ""},
    {"an escape not known", kAnsi,
     "\x1b"
     "7",
     "abcdefghij|kl*nopqrst|uvwxyzABCD|EFGHIJKLMN", 0, 1, "ESC 7"},
    {"control sequences not known, the first named", kAnsi, "\x1b[4h\x1b[s",
     "abcdefghij|kl*nopqrst|uvwxyzABCD|EFGHIJKLMN", 0, 2, "CSI 4h"},
    {"a mode of erasing not known", kAnsi, "\x1b[3K", "abcdefghij|kl*nopqrst|uvwxyzABCD|EFGHIJKLMN",
     0, 1, "CSI 3K"},
    {"a graphics parameter not known", kAnsi, "\x1b[1;3m",
     "abcdefghij|kl*nopqrst|uvwxyzABCD|EFGHIJKLMN", 0, 1, "SGR 3"},
    {"an insert where the terminal cannot",
     {ModelWrap::kAtOnce, false, false},
     "\x1b[@",
     "abcdefghij|kl*nopqrst|uvwxyzABCD|EFGHIJKLMN",
     0,
     1,
     "CSI @"},
};

TEST(CallerTerminalModelTest, EachSequenceOnAScreenOfKnownRows) {
  for (const ModelCase& c : kModelCases) {
    SCOPED_TRACE(c.name);
    CallerTerminalModel terminal(c.terminal);
    terminal.feed("abcdefghij\r\nklmnopqrst\r\nuvwxyzABCD\r\nEFGHIJKLMN\x1b[2;3H");
    terminal.feed(c.bytes);
    terminal.feed("*");
    EXPECT_EQ(c.corner, topCorner(terminal));
    EXPECT_EQ(c.scrolls, terminal.scrolls());
    EXPECT_EQ(c.unknown, terminal.unknown());
    EXPECT_EQ(c.firstUnknown, terminal.firstUnknown());
  }
}

// Erasing, inserting and scrolling fill in the background in effect where
// the terminal erases in colour, and plain grey where it does not.
TEST(CallerTerminalModelTest, WhatComesInIsTheBackgroundInEffect) {
  for (const bool colourErase : {true, false}) {
    SCOPED_TRACE(colourErase);
    // Each sequence from the top left corner of a screen with an 'x' there,
    // and the cell where a blank comes in.
    const std::pair<const char*, int> kIncoming[] = {
        {"\x1b[1K", 0}, {"\x1b[1J", 0}, {"\x1b[X", 0},       {"\x1b[@", 0},      {"\x1b[P", 79},
        {"\x1b[L", 0},  {"\x1b[T", 0},  {"\x1b[M", 24 * 80}, {"\x1b[S", 24 * 80}};
    for (const auto& [sequence, cell] : kIncoming) {
      SCOPED_TRACE(sequence);
      CallerTerminalModel terminal({ModelWrap::kAtOnce, false, true, colourErase});
      terminal.feed(std::string("x\x1b[H\x1b[44m") + sequence);
      EXPECT_EQ(' ', terminal.cells()[cell * 2]);
      EXPECT_EQ(colourErase ? 0x17 : 0x07, terminal.cells()[cell * 2 + 1]);
    }
  }
}

}  // namespace
}  // namespace talvenik::terminal_play
