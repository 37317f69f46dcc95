// The caller's own ANSI terminal as a viewer of the door's 80 x 25 video
// memory: given what the terminal shows now (or nothing known) and the next
// frame, the bytes that turn one into the other. No I/O here; the caller
// sends the bytes and keeps the updated state, as a pure renderer should.
//
// The bytes are for an ANSI-BBS terminal: cursor positioning, erasing to the
// end of a line, colours by SGR with a bright foreground as bold (1) and the
// blink attribute as blink (5). Only cells that look different are sent;
// colours change as deltas, with a full reset (0) only where bold or blink
// must go off; a short stretch of cells that already look right is written
// again when that is shorter than jumping over it.
//
// The bottom-right cell never scrolls the screen, whether the terminal wraps
// at once after the last column (ANSI.SYS style) or holds a pending wrap
// (VT100 style): no character is ever written there. A blank there is made by
// erasing to the end of the line from it; any other character is written one
// cell to the left and pushed into the corner by inserting a blank (CSI @)
// before the character of column 79 is written. A terminal that cannot insert
// keeps the corner as it was, and still does not scroll. Writing into column
// 80 of the other rows leaves the cursor where the two kinds disagree, so the
// next step after it is either the next character (which both put at the
// start of the next row) or an absolute position.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/video_memory.h"

namespace talvenik::session {

// How the caller's terminal reads bytes above 127.
enum class Charset {
  kCp437,  // one byte a cell, as the door's video memory holds it
  kUtf8,   // the CP437 glyphs drawn as Unicode
};

// What the caller's terminal shows, as far as the bytes sent so far tell.
// A default-constructed state knows nothing: the first frame clears the
// screen and draws it whole.
struct ShownTerminal {
  bool cellsKnown = false;
  std::array<uint8_t, platform::kVideoBytes> cells{};  // character, PC attribute
  // Where the next character goes, rows and columns from 0; row -1 unknown.
  int row = -1;
  int column = 0;
  // False after a character went into column 80: the next character goes to
  // (row, column) on every terminal, but a movement relative to the cursor
  // does not.
  bool cursorExact = false;
  int pen = -1;  // the PC attribute the terminal's colours stand for; -1 unknown
};

// Whether two cells look the same on the caller's terminal: blanks (space,
// 0, 255) of one background, whatever their foreground; full blocks of one
// foreground, whatever their background; otherwise the same character and
// attribute. A cell that looks the same is never sent.
bool sameLook(uint8_t character1, uint8_t attribute1, uint8_t character2, uint8_t attribute2);

// The bytes that make the terminal show next (4000 bytes of video memory),
// updating shown to what it then shows. Empty when nothing looks different.
std::string renderFrame(ShownTerminal& shown, const uint8_t* next, Charset charset);

// Bytes before the first frame of play (the cursor hidden) and after the
// last (colours reset, the cursor shown again).
inline constexpr char kPlayStartBytes[] = "\x1b[?25l";
inline constexpr char kPlayEndBytes[] = "\x1b[0m\x1b[?25h";

// The byte a CP437 terminal is sent for a cell's character: the character
// itself, except the control codes terminals act on (NUL, BEL, BS, TAB, LF,
// FF, CR, ESC, DEL), which go as a look-alike.
uint8_t cp437Byte(uint8_t character);

}  // namespace talvenik::session
