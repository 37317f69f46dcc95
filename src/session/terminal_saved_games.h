// The unfinished games of callers who play in their own terminal: one a
// caller name, kept by the door in the installation's directory in the
// saved-puzzle form (119 bytes, scrambled with the saved-puzzle key), as the
// sysop's own UTIL9.TB is, but never that file. A caller's name only picks
// the file; no part of it becomes a path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "puzzle/puzzle_board.h"
#include "session/door.h"

namespace talvenik::session {

// The name, in programDir, of the file that keeps the caller's game:
// "CALLER-" + the first 12 letters and digits of the name in capitals + "-"
// + 16 hexadecimal digits of a 64-bit hash of the whole name + ".TB". The
// name counts with the blanks around it cut and without regard to letter
// case, as boards match their users. Nothing for a name that is empty or
// blank: such callers keep no game.
std::optional<std::string> terminalSavedGameFile(std::string_view callerName);

// The unscrambled text of the caller's saved game when it is one to continue
// (checkSavedPuzzle's rules: a damaged record is removed, a file that cannot
// be read stays and is logged), else empty: no file, or a blank name.
std::string loadTerminalGame(Door& door, std::string_view callerName);

// Keeps the caller's unfinished game in place of the one before, through a
// temporary file under the lock of the installation's writers. When it
// cannot be written the file keeps the old game, the failure is logged
// (the file's name + " (3)") and the result is false. True when written.
bool keepTerminalGame(Door& door, std::string_view callerName, const puzzle::PuzzleBoard& board,
                      int32_t secondsPlayed, std::string_view pictureName);

// Removes the caller's saved game (after a win); nothing when there is none.
// One that will not go is logged (the file's name + " (4)").
void removeTerminalGame(Door& door, std::string_view callerName);

}  // namespace talvenik::session
