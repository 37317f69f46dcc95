// The dialogue with the caller's remote client before play, remote or local.
#pragma once

#include "session/door.h"

namespace talvenik::session {

// Remote: discards what was received and sends the acknowledgement word.
// Both: the title flies in, with the year, the version and the board's name
// written into it. The rest of the dialogue and the game follow; until they
// exist, a remote session returns to the board after the acknowledgement and
// a local one after the title and a key.
[[noreturn]] void runSessionDialogue(Door& door, bool remote);

// The door's version as shown and sent: "0.1" and byte 0xE1.
inline constexpr char kDoorVersion[] = "0.1\xE1";

}  // namespace talvenik::session
