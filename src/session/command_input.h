// The one wait for the caller during play: a command letter from the remote
// client or a key of the sysop's, whichever comes first, while the session's
// limits are kept (carrier, 300 seconds without a command, the caller's
// on-line time) and a clock may run on the screen.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/clock.h"
#include "puzzle/commands.h"
#include "session/door.h"

namespace talvenik::session {

// The showClock of a wait that shows no clock.
inline constexpr bool kNoClock = false;

// Waits for one command and returns its code.
//
// showClock is read on every pass: while it is true the game's elapsed time
// is shown in the hole (row holeScreenRow + 3, column holeScreenColumn + 1);
// otherwise, with showTimeLeft, "TIME LEFT: " and the caller's time left at
// row 18, column 48.
//
// validKeys are the client letters taken, matched exactly; each one taken is
// acknowledged with 0xFB at once, other bytes are ignored. With validKeys
// empty this is an any-key wait: the first byte from the client or the first
// key ends it with 0 (a key sends "X" to the client). A key of the sysop's
// in a remote game is passed on as the client's letter and waits for its
// 0xFB (60 s, waitForReply); a key without a letter ends the wait with 0. In
// a local game every key ends it with its code. What the client sent before
// the wait began is discarded; a terminal caller's keys typed ahead are not
// (they wait, in order, in door.terminal().keys and the driver's buffer).
//
// Ends the session (never returns) on carrier loss, after 300 seconds without
// a command ("Keyboard timeout. Returning to " + board; a caution on row 25
// after 240), and when the on-line time is over (">" to the client, "Your
// on-line time has expired.  Returning to " + board). Row 25 is put back on
// every return once the caution has been shown.
puzzle::CommandCode commandInput(Door& door, const bool& showClock, std::string_view validKeys,
                                 bool showTimeLeft);

// Draws the time played so far in the board's hole, in light cyan on black
// on its third row from its second column, as every pass of a command wait
// with the clock shown does.
void showPlayClock(Door& door);

// Drops a terminal caller's keys typed ahead (in the decoder and the
// driver's buffer): once the game is won, keys typed for it would only cut
// the screens that follow short. Nothing in other sessions.
void discardTypedAhead(Door& door);

// Every pass of the command wait ends here: returns at once while the driver
// holds received bytes or a key is queued, else waits for the line, the
// keyboard or the deadline.
void waitForCaller(Door& door, platform::Micros deadline);

}  // namespace talvenik::session
