// What the client's game with the door works with (the link, the files,
// the screen, the random effects, the protocol's settings, where the
// caller's files go) and how it ends: shared by the game's stages
// (client_game.h) and the program that starts the game (door_game.h).
#pragma once

#include <functional>
#include <string>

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

}  // namespace talvenik::client
