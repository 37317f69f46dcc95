// The pure half of showing the video memory on a terminal: what each CP437
// byte looks like in Unicode, how a PC attribute maps to terminal colours,
// a frame printed whole, and a watcher's update through the one renderer
// (ansi_render.h). No I/O here, so all of it can be checked without a
// terminal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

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

// A frame as a terminal byte stream: each of the 25 rows in ANSI colours
// (bright foregrounds as 90-97, blink as 5) and UTF-8, ending with a reset
// and a line end. For printing images to a terminal or a file.
std::string ansiScreen(const uint8_t* cells);

// What a terminal that shows last (or anything, when last is null) needs to
// show next: the one renderer's bytes (ansi_render.h) for an xterm-like
// terminal of any size, in UTF-8 and sixteen colours, ending with a reset;
// empty when nothing changed. With last null the screen is cleared and
// drawn whole. For watching a node's screen file.
std::string ansiUpdate(const uint8_t* last, const uint8_t* next);

// The UTF-8 bytes of a code point.
std::string utf8(char32_t glyph);

}  // namespace talvenik::platform
