// The one renderer of the door's 80 x 25 video memory for every viewer on an
// ANSI terminal (the caller's terminal in terminal play, the sysop's
// console, talvenik-watch): given what the terminal shows now (or nothing
// known), the next frame and what the terminal can do, the bytes that turn
// one into the other. No I/O here; the viewer sends the bytes and keeps the
// updated state.
//
// The bytes are for an ANSI terminal: cursor positioning, erasing to the
// end of a line, deleting characters, colours by SGR with a bright
// foreground as bold (1) or, where the terminal has them, as the bright
// colours (90-97), and the blink attribute as blink (5). Only cells that
// look different are sent; a stretch of a row that is the row before moved
// left is moved by deleting characters (CSI P) when that is shorter;
// colours change as deltas, with a full reset (0) only where bold or blink
// must go off; a short stretch of cells that already look right is written
// again when that is shorter than jumping over it.
//
// The screen is drawn at the terminal's top left, and it comes out right on
// any terminal of at least 80 x 25, whatever its wrapping and erasing:
// - Nothing relies on the cursor wrapping after column 80. Terminals
//   disagree there (at once to the next row as ANSI.SYS, a pending wrap as
//   a VT100, no wrap at all, or a wider row that goes on), so the step after
//   a character in column 80 is always an absolute position.
// - Nothing relies on an erase filling in the colour in effect (background
//   colour erase, which GNU screen and minicom lack) unless the terminal is
//   said to have it: otherwise a terminal clear, an erase to the end of a
//   line or a deletion only makes blanks on black, the background of the
//   terminal's default colours, and blanks of any other colour are written.
// - On a terminal of exactly 80 x 25 without a pending wrap the
//   bottom-right cell never scrolls the screen: no character is written there. A black blank there
//   is made by erasing to the end of the line from it; any other character is written one cell to
//   the left and pushed into the corner by inserting a blank (CSI @) before the character of column
//   79 is written. A terminal that cannot insert keeps the corner as it was, and still does not
//   scroll. On a larger terminal the corner is written as any cell.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/video_memory.h"

namespace talvenik::platform {

// What the caller's terminal prints, and so what it is sent for a cell.
enum class Charset {
  kCp437,                 // one byte a cell, as the door's video memory holds it, the
                          // glyphs of the control range too (ANSI-BBS terminals)
  kCp437NoControlGlyphs,  // CP437 from 32 up; the control range (which
                          // VT-style terminals act on or ignore) as look-alikes
  kUtf8,                  // the CP437 glyphs drawn as Unicode
  kAscii,                 // printable ASCII look-alikes only: an 8-bit terminal of another
                          // character set (ISO 8859, where 128..159 are controls) or 7 bits
};

// A cell as the terminal of a character set is sent it, in CP437 terms:
// the character itself, or its look-alike (cp437Byte for kCp437; printable
// CP437 for the control range of kCp437NoControlGlyphs; printable ASCII for
// kAscii, where full and three-quarter blocks become blanks in the
// foreground colour and the light shade a blank).
struct SentCell {
  uint8_t character;
  uint8_t attribute;
};
SentCell cellAsSent(uint8_t character, uint8_t attribute, Charset charset);

// The bytes of a text of CP437 characters (no control codes) for the
// terminal: its characters as cellAsSent gives them, in UTF-8 for kUtf8.
std::string textForTerminal(std::string_view cp437Text, Charset charset);

// What the caller's terminal shows, as far as the bytes sent so far tell.
// A default-constructed state knows nothing: the first frame clears the
// screen and draws it whole.
struct ShownTerminal {
  bool cellsKnown = false;
  // Character (as sent: see cellAsSent) and PC attribute of each cell.
  std::array<uint8_t, kVideoBytes> cells{};
  // The terminal's size; the door's screen is at its top left. A terminal
  // smaller than 80 x 25 shows (and is sent) only the part that fits.
  int rows = 25;
  int columns = 80;
  // Where the next character goes, rows and columns from 0; row -1 unknown.
  int row = -1;
  int column = 0;
  bool cursorExact = false;  // row and column are where the cursor is
  int pen = -1;              // the PC attribute the terminal's colours stand for; -1 unknown
};

// Whether two cells look the same on the caller's terminal: blanks (space,
// 0, 255) of one background, whatever their foreground; full blocks of one
// foreground, whatever their background; otherwise the same character and
// attribute. A cell that looks the same is never sent.
bool sameLook(uint8_t character1, uint8_t attribute1, uint8_t character2, uint8_t attribute2);

// What the terminal can do. The defaults are an ANSI-BBS terminal's.
struct TerminalCapabilities {
  Charset charset = Charset::kCp437;
  // An erase (or a deletion) fills with the background in effect.
  bool backColourErase = false;
  // SGR 90-97 show bright foregrounds (an xterm's sixteen colours); without
  // them a bright foreground is bold.
  bool brightColours = false;
  // False on a terminal without colours: cells go as intensity, blink and
  // reverse video (a black foreground on a background) only.
  bool colours = true;
  // Writing the last column leaves the cursor there until the next
  // character (a VT100's pending wrap): the corner is written as any cell.
  bool pendingWrap = false;
  // Every cell is sent as the door has it, colours explicit, and nothing
  // relies on what an erase fills in: for a terminal whose default colours
  // may be anything (the sysop's), and whose cells a multiplexer may read
  // back attribute for attribute. Blanks and full blocks are then sent
  // whenever their attribute changes, not only their look.
  bool exactCells = false;
  // Inserting characters (CSI @) is known to work and to push cells off the
  // terminal's right edge (a width of 80): without it, no insert is sent
  // and a corner that would scroll keeps what it showed.
  bool insertsCharacters = true;
};

// The bytes that make the terminal show next (4000 bytes of video memory),
// updating shown to what it then shows (its cells as sent for the charset).
// Empty when nothing looks different. The second form is for an ANSI-BBS
// terminal of the character set.
std::string renderFrame(ShownTerminal& shown, const uint8_t* next,
                        const TerminalCapabilities& terminal);
std::string renderFrame(ShownTerminal& shown, const uint8_t* next, Charset charset);

// The byte a CP437 terminal is sent for a cell's character: the character
// itself, except the control codes terminals act on (NUL, BEL, BS, TAB, LF,
// FF, CR, ESC, DEL), which go as a look-alike.
uint8_t cp437Byte(uint8_t character);

}  // namespace talvenik::platform
