// The pure half of showing the video memory on a terminal: a frame printed
// whole, and a watcher's update through the one renderer (ansi_render.h);
// the glyphs and colours of the cells are glyphs.h's. No I/O here, so all
// of it can be checked without a terminal.
#pragma once

#include <cstdint>
#include <string>

#include "platform/glyphs.h"

namespace talvenik::platform {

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

}  // namespace talvenik::platform
