// ANSI art as a puzzle picture or screen: the CP437 text with ANSI colour
// and cursor sequences that ANSI editors save (.ANS), read through the
// client's own ANSI terminal on an 80-column screen.
#pragma once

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

// Whether the bytes end in a SAUCE record (the 128-byte description that
// art tools append, "SAUCE00" first).
bool hasSauceRecord(std::string_view fileBytes);

// The cells of ANSI art. The text ends at the first Ctrl-Z (which comes
// before a SAUCE record) or before a SAUCE record and its comments; the
// record itself is not read: the art is 80 columns wide, and its colours are
// iCE colours, the blink bit a bright background. A bare LF ends a line as
// CR LF does; a full line of 80 wraps only with the next character. Since the
// door's screen shows the blink bit as blink, a bright background becomes
// the foreground of the glyph with swapped colours where there is one
// (blank and full block, the half blocks, the shades); other glyphs get the
// dark counterpart, and turn bright themselves where they would vanish.
Cells cellsOfAnsiArt(std::string_view fileBytes, AnsiArtNotes* notes);

}  // namespace talvenik::tools
