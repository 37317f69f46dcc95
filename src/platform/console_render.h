// The pure half of showing the video memory on a terminal: what each CP437
// byte looks like in Unicode, how a PC attribute maps to terminal colours,
// and which cells changed between two frames. No I/O here, so all of it can
// be checked without a terminal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace talvenik::platform {

// The glyph of a CP437 byte as a Unicode code point; control codes show as
// the PC's symbols (1 a smiling face, 7 a bullet, ...), byte 0 as a blank.
char32_t cp437Glyph(uint8_t byte);

// A plain ASCII stand-in for a terminal that cannot show Unicode: lines as
// - | +, blocks and shades as #, other non-ASCII glyphs as ?.
char asciiGlyph(uint8_t byte);

// The CP437 byte whose glyph is the code point, for keys typed on a Unicode
// keyboard; nothing when CP437 has no such glyph.
std::optional<uint8_t> cp437Of(char32_t glyph);

// A PC text attribute in terminal colour numbers (ANSI order: 0 black,
// 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white).
struct CellStyle {
  int foreground = 7;   // 0..7
  int background = 0;   // 0..7
  bool bright = false;  // intensity bit: the bright variant of the foreground
  bool blink = false;
  bool operator==(const CellStyle&) const = default;
};
CellStyle styleOf(uint8_t attribute);

// A stretch of cells of one row, rows and columns counted from 0.
struct CellRun {
  int row = 0;
  int column = 0;
  int length = 0;
  bool operator==(const CellRun&) const = default;
};

// The runs of cells in which next (4000 bytes) differs from last, row by
// row, each from its first to its last changed cell of the row when the gap
// between changes is short. With last null every row is one whole run.
std::vector<CellRun> changedRuns(const uint8_t* last, const uint8_t* next);

// A frame as a terminal byte stream: each of the 25 rows in ANSI colours
// (bright foregrounds as 90-97, blink as 5) and UTF-8, ending with a reset
// and a line end. For printing images to a terminal or a file.
std::string ansiScreen(const uint8_t* cells);

// What a terminal that shows last (or anything, when last is null) needs to
// show next: each changed run as a cursor position and its cells in ANSI
// colours and UTF-8, colours sent only where they change, ending with a
// reset; empty when nothing changed. With last null the screen is cleared
// and drawn whole. For watching a node's screen file.
std::string ansiUpdate(const uint8_t* last, const uint8_t* next);

// The UTF-8 bytes of a code point.
std::string utf8(char32_t glyph);

}  // namespace talvenik::platform
