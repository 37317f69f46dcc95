/*
 * Lists the pictures in the program directory and checks single names against it. Both paths trim
 * blanks and apply the same name test.
 */
#include "installation/installed_pictures.h"

#include "installation/installation_files.h"
#include "puzzle/picture_name.h"
#include "toolbox/text.h"

namespace talvenik::installation {

std::vector<std::string> installedPictures(toolbox::FileLayer& files,
                                           const std::string& programDir) {
  const std::string pattern = programDir + kPicturePattern;
  std::vector<std::string> names;
  // The count serves as the listing's limit, so no fixed maximum cuts the list short.
  for (const std::string& listed : files.listFiles(pattern, files.countFiles(pattern))) {
    std::string name = toolbox::trimBlanks(listed);
    if (puzzle::isPictureName(name)) names.push_back(std::move(name));
  }
  return names;
}

bool isInstalledPicture(toolbox::FileLayer& files, const std::string& programDir,
                        const std::string& name) {
  const std::string trimmed = toolbox::trimBlanks(name);
  // The name is tested first, so one that fails is never looked up on disk.
  return puzzle::isPictureName(trimmed) && files.fileExists(programDir + trimmed);
}

}  // namespace talvenik::installation
