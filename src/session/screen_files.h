// The installation's screen image files, loaded for the session.
#pragma once

#include <string>

#include "display/screen_image.h"
#include "session/door.h"

namespace talvenik::session {

// Loads programDir + name into image; a file that is missing, unreadable or
// not a screen image ends the run through logErrorAndExit with the name as
// tag and the loader's code.
void loadScreenFile(Door& door, const std::string& name, display::ScreenImage& image);

}  // namespace talvenik::session
