// The screens the client draws its game with, the same as the door's
// default installation (the build copies every one of
// installation::kScreenFiles in): the play graphics (the direction arrows
// and the help box), the win screen, the closing screen and the title.
#pragma once

#include <string_view>

#include "installation/installation_files.h"

namespace talvenik::client {

// The bytes of the default installation's file of that name built into the
// program, a whole screen image file (7-byte header, then 4000 bytes of
// cells); empty for a name that is not built in.
std::string_view embeddedFile(std::string_view name);

inline std::string_view embeddedScreen(installation::Screen screen) {
  return embeddedFile(installation::screenFile(screen));
}

}  // namespace talvenik::client
