// The start of terminal play, once the caller has chosen it at the intro
// box: the caller's terminal asked, and the door's screen mirrored to it.
#pragma once

#include <optional>

#include "session/door.h"
#include "terminal_play/terminal_mirror.h"
#include "terminal_play/terminal_output.h"

namespace talvenik::session {

// For the terminal the query before the intro box found
// (door.terminal().info): a terminal smaller than 80 x 25 is sent
// tooSmallExplanation on a line of its own and the run returns to the board
// ("Returning to " + the board's name). Otherwise the door's caller becomes
// a terminal caller (door.callerTerminal), output is made for the terminal's
// character set and paced by the caller's rate, the window size the line
// reports noted (door.terminal().window), the output begun and attached to
// door.terminal().mirror, and the screen presented (on a line slower than
// kTitleRate the output is held: runSessionDialogue releases it once it
// asks the caller something or the picture is whole). output must outlive
// play: the return to the board detaches it (or, should the run end
// otherwise, the caller's TerminalDetach).
void startTerminalPlay(Door& door, std::optional<terminal_play::TerminalOutput>& output);

// Whether a terminal caller's line is fast enough for the title's
// animation: one that carries a screen within the title's own second or so
// (kTitleRate or more, or no known rate). On a slower one the title would
// only hold the picture back, by ten seconds or more.
inline constexpr int32_t kTitleRate = 38400;
bool titleReachesCaller(const Door& door);

// Detaches whatever output is attached to the mirror when it goes, so that
// an output declared before it is never left attached once destroyed.
class TerminalDetach {
 public:
  explicit TerminalDetach(terminal_play::TerminalMirror& mirror) : mirror_(mirror) {}
  ~TerminalDetach() { mirror_.attach(nullptr); }
  TerminalDetach(const TerminalDetach&) = delete;
  TerminalDetach& operator=(const TerminalDetach&) = delete;

 private:
  terminal_play::TerminalMirror& mirror_;
};

}  // namespace talvenik::session
