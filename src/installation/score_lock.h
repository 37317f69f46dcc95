// The lock that every writer of an installation's score file and bulletins
// holds while it writes them: publishing doors and talvenik-scores alike.
#pragma once

#include <optional>
#include <string>

#include "installation/installation_files.h"
#include "platform/platform.h"
#include "toolbox/file_layer.h"

namespace talvenik::installation {

// How long a door waits for another door's publishing, in seconds.
inline constexpr int kScoreLockSeconds = 10;

// The file layer's code for a lock another holder has (a sharing clash).
inline constexpr toolbox::FileErrorCode kScoreLockHeld = toolbox::kSharingConflict;

// Holds programDir + kScoreLockFile open with sharing deny read and write
// (a symlink at its name refused, kAccessDenied: FileLayer::openOrCreateOwnFile),
// taken at construction. Writers wait for it in turn, blocked
// (toolbox::FileLayer::waitForTurn), for at most kScoreLockSeconds: the
// moment a holder lets it go the next one takes it. A holder that takes no
// turn (talvenik-check looking at the lock, a door of an older version) is
// waited for by the writer whose turn it is, looking again after 1 ms, then
// 2, 4, ... and every 20 ms, within the same bound. Closed when it goes out
// of scope (also when a session ends under it) or by release().
class ScoreLock {
 public:
  // kNoWait: taken only when no one holds it; fault() 86 otherwise.
  enum Waiting { kWaitItsTime, kNoWait };
  ScoreLock(toolbox::FileLayer& files, platform::Platform& platform, const std::string& programDir,
            Waiting waiting = kWaitItsTime);
  ~ScoreLock() { release(); }
  ScoreLock(const ScoreLock&) = delete;
  ScoreLock& operator=(const ScoreLock&) = delete;

  // The file layer's code when the lock was not taken: 86 when another
  // holder kept it past the wait (kScoreLockHeld), any other code at once.
  std::optional<toolbox::FileErrorCode> fault() const { return fault_; }

  void release();

 private:
  toolbox::FileLayer& files_;
  int handle_ = -1;
  int turn_ = -1;
  std::optional<toolbox::FileErrorCode> fault_;
};

}  // namespace talvenik::installation
