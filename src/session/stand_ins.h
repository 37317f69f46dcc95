// Stand-ins for the command input, the puzzle's set-up and the publishing
// of scores, which are being built beside this branch; they keep the
// session whole until those land, and go then.
#pragma once

#include <string_view>

#include "puzzle/commands.h"
#include "puzzle/saved_puzzle.h"
#include "session/door.h"

namespace talvenik::session {

puzzle::CommandCode commandInput(Door& door, const int16_t& showClock, std::string_view validKeys,
                                 bool showTimeLeft);
void drawTile(Door& door, int screenRow, int screenColumn, int pictureOffset);
void setUpNewPuzzle(Door& door);
void restorePuzzle(Door& door, const puzzle::SavedGame& game);
void publishScores(Door& door, bool newScore);

}  // namespace talvenik::session
