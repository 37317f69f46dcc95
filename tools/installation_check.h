// talvenik-check's findings: everything the door reads from an installation
// and its settings, read with the door's own start-up code, before a caller
// meets it.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace talvenik::tools {

struct Finding {
  enum class Kind { kFault, kWarning };
  Kind kind = Kind::kFault;
  std::string subject;  // the file or setting
  std::string problem;
  std::string remedy;  // what the sysop does about it
};

// One line: "fault: SUBJECT: PROBLEM; REMEDY" (or "warning: ...").
std::string findingLine(const Finding& finding);

// Checks the installation in programDir (ending in "/", or empty for the
// current directory) as the door would read it on this platform, started in
// nodeDir (ending in "/", or empty for the current directory), where
// relative bulletin paths lead: the eight configuration lines (a warning for
// the default board's name and for relative bulletin paths) and the three
// bulletin files writable, the screen images UTIL1.TB to UTIL4.TB and every
// picture FIG*.PUZ (at least one the door offers, each whole; a file the
// pattern finds under a name the door never offers is a fault), the bulletin
// templates UTIL6.TB to UTIL8.TB (23 lines under 110 bytes), the score file
// and its slots, what publishing writes (a new file in programDir, the
// score file and the lock file opened for writing) as this process may, the
// protocol settings and the caller's line behind each port setting (each
// device named is opened and closed again, changing nothing). It writes no
// file but one of its own name, removed again at once, where it must know
// whether a file may be made. A fault is something the door would refuse or
// fail on; a warning, something it would take but a sysop may not want.
std::vector<Finding> checkInstallation(platform::Platform& platform, const std::string& programDir,
                                       const std::string& nodeDir = "");

}  // namespace talvenik::tools
