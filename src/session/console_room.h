// A local game needs the sysop's terminal to hold the whole 80 x 25 screen:
// on a smaller one the game would show clipped, with tiles and the clock
// out of sight.
#pragma once

#include "session/door.h"

namespace talvenik::session {

// In a local session whose console reports a terminal smaller than 80 x 25:
// shows, in lines short enough for any terminal, "Talvenik Box needs" /
// "80 x 25 to play;" / "this terminal is W x H." / "Make it larger." and
// waits until it is resized, then puts the screen back as it was. No key
// plays meanwhile (keys pressed are dropped). Ends the session (never
// returns) when the sysop's terminal hangs up (no message) and when the
// on-line time is over ("Your on-line time has expired.  Returning to " +
// board). Returns at once in a remote session, where the caller's game
// never waits for the sysop's screen, and when the size is unknown.
void waitForRoomOnConsole(Door& door);

}  // namespace talvenik::session
