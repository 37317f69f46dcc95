// The pictures of an installation, as the door offers them and continues a
// saved game with them: the door and the sysop's tools ask the same files.
#pragma once

#include <string>
#include <vector>

#include "toolbox/file_layer.h"

namespace talvenik::installation {

// The names (blanks trimmed) of the regular files matching programDir +
// "FIG*.PUZ" that puzzle::isPictureName takes, in the file layer's order.
// Other files matching the pattern (FIGPHOTO1.PUZ, "FIG A.PUZ") are left
// out. Leaves files.lastFileError() as listing left it.
std::vector<std::string> installedPictures(toolbox::FileLayer& files,
                                           const std::string& programDir);

// Whether name (blanks trimmed) is a picture of this installation: a name
// puzzle::isPictureName takes, and programDir + name a regular file (found
// without regard to letter case). Leaves files.lastFileError() alone.
bool isInstalledPicture(toolbox::FileLayer& files, const std::string& programDir,
                        const std::string& name);

}  // namespace talvenik::installation
