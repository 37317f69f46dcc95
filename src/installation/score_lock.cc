#include "installation/score_lock.h"

#include <algorithm>

namespace talvenik::installation {

namespace {

// How soon the writer whose turn it is looks at the lock again while a
// holder that takes no turn (talvenik-check's look, an older door) has it:
// soon at first, as such a look is brief, then every 20 ms.
constexpr platform::Micros kFirstRetryMicros = 1'000;
constexpr platform::Micros kLastRetryMicros = 20'000;

constexpr platform::Micros kScoreLockMicros = platform::Micros{kScoreLockSeconds} * 1'000'000;

}  // namespace

ScoreLock::ScoreLock(toolbox::FileLayer& files, platform::Platform& platform,
                     const std::string& programDir, Waiting waiting)
    : files_(files) {
  const std::string name = programDir + kScoreLockFile;
  const platform::Micros start = platform.sessionMicros();
  auto left = [&] { return kScoreLockMicros - (platform.sessionMicros() - start); };
  // Writers wait blocked, in turn: a lock let go passes at once to the next.
  if (waiting == kWaitItsTime) {
    turn_ = files.waitForTurn(name, kScoreLockMicros);
    if (turn_ < 0 && files.lastFileError() == kScoreLockHeld) {
      fault_ = kScoreLockHeld;
      return;
    }
  }
  platform::Micros retry = kFirstRetryMicros;
  for (;;) {
    handle_ = files.openOrCreateOwnFile(name, toolbox::kReadWriteAccess, toolbox::kDenyReadWrite);
    if (!files.fileFailed()) return;
    handle_ = -1;
    if (files.lastFileError() != kScoreLockHeld || waiting == kNoWait || left() <= 0) {
      fault_ = files.lastFileError();
      release();
      return;
    }
    platform.sleepFor(std::min(retry, left()));
    retry = std::min(retry * 2, kLastRetryMicros);
  }
}

void ScoreLock::release() {
  // The lock first: whoever's turn comes next finds it free.
  if (handle_ >= 0) files_.closeFile(handle_);
  handle_ = -1;
  if (turn_ >= 0) files_.closeFile(turn_);
  turn_ = -1;
}

}  // namespace talvenik::installation
