/*
 * Loads a named screen image from the program directory, ending the session when the loader
 * reports a code.
 */
#include "session/screen_files.h"

#include "session/return_to_board.h"

namespace talvenik::session {

void loadScreenFile(Door& door, const std::string& name, display::ScreenImage& image) {
  const int code = display::loadScreenImage(door.video, door.files, door.programDir + name, image);
  // logErrorAndExit does not return, so callers may use the image without a check.
  if (code != 0) logErrorAndExit(door, name, static_cast<toolbox::FileErrorCode>(code));
}

}  // namespace talvenik::session
