// Opening the caller's line and waiting at the intro box for the caller's
// remote client.
#pragma once

#include <optional>
#include <string>

#include "session/door.h"
#include "terminal_play/terminal_render.h"

namespace talvenik::session {

// How the caller's port is opened: by the open string commSpec +
// ",RB1024,RTS", or, when the settings WCBASEID (hexadecimal, its last three
// characters) and WCIRQID (decimal) are both set, at that base and IRQ. A
// line the drop file named itself (DOOR32.SYS) always opens by the string.
struct CallerPort {
  bool atBase = false;
  std::string openString;
  int base = 0;
  int irq = 0;
};
CallerPort callerPort(Door& door);

// The host line that opening the caller's port opens, by the same rules
// (the drop file's own line when it named one);
// nothing in a local session or when no line would open. Known before the
// port opens, so that the sysop's screen is never drawn on the caller's
// line.
std::optional<std::string> callerLine(Door& door);

// Opens the port: from the drop file's commSpec + ",RB1024,RTS", or, when
// the settings WCBASEID (hexadecimal, its last three characters) and
// WCIRQID (decimal) are both set, at that base and IRQ with RTS/CTS flow
// control. False when the port did not open; door.serial.openFailure()
// then names the line and why ("/dev/ttyS0: permission denied").
bool openCallerPort(Door& door);

// What the wait at the intro box found.
enum class Activation {
  kClientGame,      // the activation word: the caller's remote client is there
  kTerminalGame,    // Enter: the caller plays in their own terminal
  kGaveUp,          // ESC from either side, or the countdown ran out
  kLineLost,        // the carrier is gone
  kOnlineTimeOver,  // the caller's on-line time ran out first
};

// The bytes that clear the caller's screen and show the box and the offer of
// terminal play on it, for a terminal of the character set: an ANSI clear,
// the cursor on line 10 and the box's lines in what the terminal prints.
// A CP437 terminal that prints the control range (an ANSI-BBS terminal, the
// client's, or one that did not answer) gets after the clear the classic
// bytes: a form feed, nine CR LF and the box in CP437.
std::string introBytes(terminal_play::Charset charset);

// Asks the caller's terminal what it is (queryTerminal, into
// door.terminal().info), then clears the caller's screen, shows the
// five-line box and under it the offer of terminal play on both screens in
// what the terminal prints, and counts 60 seconds down on both, until
// the activation word, an Enter of the caller's (not one received before the
// box), ESC from either side, the end of the countdown, carrier loss or the
// end of the caller's on-line time (seen within the second). Ends
// nothing itself: the run decides what follows.
Activation waitForActivation(Door& door);

}  // namespace talvenik::session
