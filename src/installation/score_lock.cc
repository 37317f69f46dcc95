#include "installation/score_lock.h"

#include "toolbox/clock_text.h"

namespace talvenik::installation {

namespace {

// How often a waiting writer looks at the lock again.
constexpr platform::Micros kLockRetryMicros = 20'000;

}  // namespace

ScoreLock::ScoreLock(toolbox::FileLayer& files, platform::Platform& platform,
                     const std::string& programDir, Waiting waiting)
    : files_(files) {
  const std::string name = programDir + kScoreLockFile;
  const int32_t start = platform.sessionSeconds();
  for (;;) {
    handle_ = files.openOrCreateFile(name, 2, 1);
    if (!files.fileFailed()) return;
    handle_ = -1;
    if (files.lastFileError() != kScoreLockHeld || waiting == kNoWait ||
        toolbox::elapsedSince(start, platform.sessionSeconds()) > kScoreLockSeconds) {
      fault_ = files.lastFileError();
      return;
    }
    platform.sleepFor(kLockRetryMicros);
  }
}

void ScoreLock::release() {
  if (handle_ >= 0) files_.closeFile(handle_);
  handle_ = -1;
}

}  // namespace talvenik::installation
