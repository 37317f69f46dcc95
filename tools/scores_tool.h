// What talvenik-scores does once its command line is read: lists an
// installation's tables or changes them under the publishing doors' lock.
// Apart from main so that a test runs it on a platform of its choosing.
#pragma once

#include <ostream>
#include <string>

#include "platform/platform.h"

namespace talvenik::tools {

enum class ScoresAction { kList, kReset, kDrop, kDropLocal, kBulletins };

struct ScoresCommand {
  ScoresAction action = ScoresAction::kList;
  int entry = 0;  // 1..10 for a drop
  std::string dir = ".";
};

// Runs the command on the installation in command.dir, through platform's
// files, environment (the score key) and clock (the lock's wait). The
// tables go to out, one line "talvenik-scores: SUBJECT: WHAT" to err for a
// failure, which changes nothing unless it says so. Returns the exit
// status: 0 done, 1 failed.
int runScores(const ScoresCommand& command, platform::Platform& platform, std::ostream& out,
              std::ostream& err);

}  // namespace talvenik::tools
