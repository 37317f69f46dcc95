// The client's side of a game with the door, from the door's acknowledgement
// to its last line: version and board name, the score exchange, the saved
// puzzle, the picture, the tile placements, play, the win or the quit and
// the closing screen. The client's screen shows what the sysop's does; its
// board follows the same rules as the door's (puzzle/), applied on the
// door's acknowledgements.
//
// Everything the door sends is outside input: a board name, picture name,
// picture, placement or score file that is not what a door sends ends the
// game with a message, and nothing damaged is kept. The caller's files are
// replaced whole (temporary file and rename) or not at all.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "client/caller_files.h"
#include "client/door_link.h"
#include "display/direct_video.h"
#include "puzzle/protocol_constants.h"
#include "toolbox/file_layer.h"
#include "toolbox/random.h"

namespace talvenik::client {

struct GameServices {
  DoorLink& link;
  toolbox::FileLayer& files;
  display::DirectVideo& video;
  toolbox::RandomGenerator& random;  // the effect numbers
  const puzzle::ProtocolConstants& protocol;
  // Where the caller's files are kept (BoardFiles of caller_files.h).
  std::string dataDirectory;
  // Makes dataDirectory when it is missing, before the first file is
  // stored there; false when it cannot. Empty: the directory exists.
  std::function<bool()> makeDataDirectory;
};

enum class GameEnd {
  kSessionOver,  // the door sent its last line; the board takes over
  kLineLost,     // the carrier went
  kLeft,         // the caller left with Ctrl-]
  kFailed,       // the door sent what no door sends, or went silent
};

struct GameOutcome {
  GameEnd end = GameEnd::kSessionOver;
  // kSessionOver: the door's last line after ESC [23H ESC [0C; kFailed: what
  // went wrong, for the caller.
  std::string message;
  // Bytes read after the message that belong to the board.
  std::string following;
};

// Plays one session. REQUIRES: the door's acknowledgement has just been read.
GameOutcome playDoorGame(GameServices& services);

}  // namespace talvenik::client
