// The caller's own ANSI terminal as a viewer of the door's video memory:
// terminal play draws through the one renderer (platform/ansi_render.h),
// for an ANSI-BBS terminal of the character set the query found.
#pragma once

#include "platform/ansi_render.h"

namespace talvenik::terminal_play {

using platform::cellAsSent;
using platform::Charset;
using platform::cp437Byte;
using platform::renderFrame;
using platform::sameLook;
using platform::SentCell;
using platform::ShownTerminal;
using platform::textForTerminal;

// Bytes before the first frame of play (the cursor hidden) and after the
// last (colours reset, the cursor shown again).
inline constexpr char kPlayStartBytes[] = "\x1b[?25l";
inline constexpr char kPlayEndBytes[] = "\x1b[0m\x1b[?25h";

}  // namespace talvenik::terminal_play
