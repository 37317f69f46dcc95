// The only two ways a run of the door ends. Both do their steps and then
// throw SessionEnded, which only the program's entry point (and tests)
// catch: unwinding lets the serial line and the sysop's terminal be restored
// by their owners, and the program exits with status 0.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "session/door.h"
#include "toolbox/file_layer.h"

namespace talvenik::session {

// Thrown once the session is over; carries the message shown to the caller
// and the session second (Door::secondsNow) at which the end came, before
// the last waits of the return.
struct SessionEnded {
  std::string message;
  int32_t endedAt = 0;
};

// First logs each link or other non-file that the file layer removed at the
// name of one of the door's own files (FileLayer::takeRemovedForeignEntries).
// In a remote session: sends ESC "[23H" ESC "[0C" and the message when it
// is not empty, waits 30 ticks so that what was sent last reaches the
// caller, discards what was received and closes the port. In terminal play
// (an output attached to door.terminal().mirror) the last frame goes out
// whole and the cursor is shown again first (TerminalOutput::end), the
// message ends with CR LF, and the output is detached. Then clears the local
// screen with the cursor visible at row 1, column 1, and ends the session.
// When the carrier is already gone there is nobody to wait for: the 30 ticks
// are skipped. An empty message for a line the door gave up on
// (SerialDriver::lineLossReason: a telnet negotiation flood) is no hang-up:
// the reason is logged and the message is "Returning to " + the board's name.
[[noreturn]] void returnToBoard(Door& door, const std::string& message);

// In a remote session whose carrier is gone, or a local one the door was
// told to end (Platform::endSignalled): returnToBoard with no message. For
// the long animations, which do not read the line.
void endIfCarrierLost(Door& door);

// Whether the session is over from outside: the carrier gone, or in a local
// session the door told to end.
bool sessionLost(Door& door);

// For an animation's steps: true while the session is not lost.
std::function<bool()> whileCallerOnLine(Door& door);

// Appends "MM-DD-YYYY HH:MM:SS [node]: [tag]" (code 0) or "... [tag ] text"
// (any other code) and CR LF to programDir + "ERROR.LOG", creating it when
// missing (appendErrorLog). Then returns to the board with "Returning to " +
// the board's name.
[[noreturn]] void logErrorAndExit(Door& door, const std::string& tag, toolbox::FileErrorCode code);

// The line logErrorAndExit appends, for a failure the run survives. When
// the line cannot be stored it goes to the platform's standard error
// instead, with why, and a log made for it is removed again rather than
// left empty; the session goes on either way.
void appendErrorLog(Door& door, const std::string& tag, toolbox::FileErrorCode code);

// The message part of a log line, from a tag and a code.
std::string errorLogMessage(const std::string& tag, toolbox::FileErrorCode code);

}  // namespace talvenik::session
