// How the video memory's cells look on a terminal: the Unicode glyph of
// each CP437 byte, an ASCII stand-in, the byte of a typed glyph, a PC
// attribute in terminal colours, and UTF-8. Pure tables, for every viewer's
// drawing (ansi_render.h, console_render.h) and the key decoders.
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

// The UTF-8 bytes of a code point.
std::string utf8(char32_t glyph);

}  // namespace talvenik::platform
