// The dialogue with the caller's remote client before play, remote or local.
#pragma once

#include "session/door.h"

namespace talvenik::session {

// Remote: discards what was received and sends the acknowledgement word.
// The rest of the dialogue and the game follow it; until they exist the
// session returns to the board here.
[[noreturn]] void runSessionDialogue(Door& door, bool remote);

}  // namespace talvenik::session
