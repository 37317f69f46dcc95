// ANSI art as a puzzle picture or screen: the CP437 text with ANSI colour
// and cursor sequences that ANSI editors save (.ANS), read through the
// client's own ANSI terminal on an 80-column screen; and any screen written
// out as such art, for an ANSI editor to open.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tools/picture.h"

namespace talvenik::tools {

// What the reading had to leave out or change, for the sysop to hear.
struct AnsiArtNotes {
  // The art goes on below the screen's 25th row; the first 25 rows are kept.
  bool tallerThanScreen = false;
  // Cells with a bright background behind a glyph that has no counterpart
  // with its colours swapped (a letter, a line); the door's screen shows the
  // blink bit as blink, so these get the background's dark counterpart.
  int darkenedCells = 0;
};

// The fields of a SAUCE record (the 128-byte description that art tools
// append, "SAUCE00" first) that ANSI editors go by. Texts without the
// blanks or NULs that pad them.
struct SauceRecord {
  std::string title;      // at most 35 characters
  std::string author;     // at most 20
  std::string group;      // at most 20
  std::string date;       // CCYYMMDD
  uint32_t fileSize = 0;  // bytes of the art before Ctrl-Z
  int dataType = 1;       // 1: character art
  int fileType = 1;       // 1: ANSI
  int width = 80;         // columns
  int lines = 25;
  int comments = 0;  // lines of the comment block before the record
  // The blink bit is a bright background (iCE colours), not blink.
  bool iceColours = false;
  std::string font = "IBM VGA";
};

// Whether the bytes end in a SAUCE record.
bool hasSauceRecord(std::string_view fileBytes);

// The SAUCE record the bytes end in; nothing when there is none.
std::optional<SauceRecord> sauceRecordOf(std::string_view fileBytes);

// Whether an ANSI art reader shows the byte as a glyph where it stands in the
// text. The others (NUL, BEL, BS, TAB, LF, FF, CR, Ctrl-Z and ESC) are
// controls there; art says such a glyph as ESC [ = n s followed by a stand-in
// glyph, which this reader replaces with glyph n. Other readers skip the
// sequence (a private save-cursor) and show the stand-in: the arrows left and
// right (27, 26) stand in as the triangles.
bool isGlyphInText(uint8_t byte);

// The cells of ANSI art. The text ends at the first Ctrl-Z (which comes
// before a SAUCE record) or before a SAUCE record and its comments. The art
// is 80 columns wide. Its colours are iCE colours, the blink bit a bright
// background, unless its SAUCE record says character art without the iCE
// flag: then ESC [5m is blink, as the door's screen shows that bit. A bare LF
// ends a line as CR LF does; a full line of 80 wraps only with the next
// character, so the 80th cell of row 25 is written without a scroll. Since
// the door's screen shows the blink bit as blink, a bright background
// becomes the foreground of the glyph with swapped colours where there is
// one (blank and full block, the half blocks, the shades); other glyphs get
// the dark counterpart, and turn bright themselves where they would vanish.
Cells cellsOfAnsiArt(std::string_view fileBytes, AnsiArtNotes* notes);

// The cells as ANSI art that cellsOfAnsiArt reads back cell for cell, the
// blink bit as blink: the colours of every cell (blanks too) set with ESC [m,
// a full row of 80 going on into the next without a line end, a shorter one
// ending with CR LF after its last cell that is not a blank grey on black
// (never right after a full row, which readers take two ways), row 25
// without a line end; Ctrl-Z, then the record with sauce's texts,
// date and font, the size of the art, character art, ANSI, 80 x 25, no
// comments and no iCE flag.
std::string ansiArtOfCells(const Cells& cells, const SauceRecord& sauce);

}  // namespace talvenik::tools
