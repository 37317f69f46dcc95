// The door's reaction to a solved puzzle.
#pragma once

#include <cstdint>
#include <functional>

#include "session/door.h"
#include "session/publish_scores.h"

namespace talvenik::session {

// With the win screen "UTIL2.TB" in winScreen() and the picture in
// pictureImage: the win screen closes in, the year and the solving time of
// win come in big digits (light magenta on blue, top row 13), the time is
// entered into both tables and the scores are published (in a remote
// session the score file goes to the client), afterPublishing runs (when
// given), and twelve transitions alternate between the picture and the win
// screen, ending on the win screen.
void showWinCelebration(Door& door, WonIn win, const std::function<void()>& afterPublishing = {});

// Loads the win screen "UTIL2.TB" into winScreen(). One that cannot be loaded
// is logged (the name and the loader's code) and the win goes on over a
// blank screen: its time is entered and published whatever screen fails.
void loadWinScreen(Door& door);

// The solving time of a game that began at gameStart (session seconds, less
// the time already played on a continued game), never negative.
int32_t solvingTime(int32_t gameStart, int32_t now);

}  // namespace talvenik::session
