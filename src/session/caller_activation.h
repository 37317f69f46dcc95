// Opening the caller's line and waiting for the caller's remote client.
#pragma once

#include <string>

#include "session/door.h"

namespace talvenik::session {

// Opens the port: from the drop file's commSpec + ",RB1024,RTS", or, when
// the settings WCBASEID (hexadecimal, its last three characters) and
// WCIRQID (decimal) are both set, at that base and IRQ with RTS/CTS flow
// control. The result is not examined: a port that did not open has no
// carrier, and the wait ends at once. Goes on to waitForActivation.
[[noreturn]] void setUpCallerLine(Door& door);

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

// The next whole second of the wall clock, as a deadline of the platform.
platform::Micros nextWholeSecond(platform::Platform& platform);

}  // namespace talvenik::session
