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
// current directory) as the door would read it on this platform: the eight
// configuration lines and the three bulletin files writable, the screen
// images UTIL1.TB to UTIL4.TB and every picture FIG*.PUZ (at least one)
// whole, the bulletin templates UTIL6.TB to UTIL8.TB (23 lines under 110
// bytes), the score file and its slots, the protocol settings and the
// caller's line behind each port setting (each device named is opened and
// closed again, changing nothing). A fault is something the door would
// refuse; a warning, something it would take but a sysop may not want.
std::vector<Finding> checkInstallation(platform::Platform& platform, const std::string& programDir);

}  // namespace talvenik::tools
