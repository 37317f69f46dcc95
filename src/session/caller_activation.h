// Opening the caller's line and waiting for the caller's remote client.
#pragma once

#include <optional>
#include <string>

#include "session/door.h"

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
// control. The result is not examined: a port that did not open has no
// carrier, and the wait ends at once. Goes on to waitForActivation.
[[noreturn]] void setUpCallerLine(Door& door);

// The opening of setUpCallerLine alone.
void openCallerPort(Door& door);

// Clears the caller's screen, shows the five-line box on both screens and
// counts 60 seconds down on both. The activation word starts the session
// dialogue; ESC from either side or the countdown running out returns to the
// board with "Returning to " + the board's name; carrier loss returns with
// no message.
[[noreturn]] void waitForActivation(Door& door);

// Returns once the client has sent expected (bytes around it in the same
// batch are consumed with it). Carrier loss returns to the board without a
// message; 60 seconds without the text return with "TimeOut! Returning to "
// + the board's name.
void waitForReply(Door& door, const std::string& expected);

// The next whole second of the session clock, as a deadline of the
// platform.
platform::Micros nextWholeSecond(platform::Platform& platform);

}  // namespace talvenik::session
