// What the door keeps of a caller's own terminal: what the terminal answered
// before the intro box, the mirror that sends it the door's screen once
// terminal play begins, the keys it typed and the window size its line last
// reported. One per run, owned by the Door (door.terminal()); only the
// stages that talk to the caller's terminal include this.
#pragma once

#include <optional>

#include "platform/platform.h"
#include "terminal_play/terminal_keys.h"
#include "terminal_play/terminal_mirror.h"
#include "terminal_play/terminal_query.h"

namespace talvenik::terminal_play {

struct TerminalCaller {
  // host must outlive this.
  explicit TerminalCaller(platform::Platform& host) : mirror(host) {}

  // The host as the door sees it (the Door's platform): with no output
  // attached it only forwards; during terminal play it also mirrors the
  // screen to the caller, and the frames' output is mirror.attached().
  TerminalMirror mirror;
  // What the caller's terminal answered before the intro box (a remote
  // session only): the box is drawn in its character set, and terminal
  // play is played in it.
  TerminalInfo info;
  // The caller's keys during terminal play, decoded into command letters.
  TerminalKeys keys;
  // The caller's window size the line reported when the door last looked;
  // a new one redraws the caller's screen.
  std::optional<platform::WindowSize> window;
};

}  // namespace talvenik::terminal_play
