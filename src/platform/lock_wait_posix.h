// Waiting for an advisory lock with a deadline, for the file system's turns
// (FileSystem::waitForTurn): the host's blocking lock call has no time-out
// of its own.
#pragma once

#include <fcntl.h>

#include <cstdint>

namespace talvenik::platform {

// Takes lock on fd with F_OFD_SETLKW, blocked for at most timeoutMicros: a
// timer of this thread's own interrupts the wait at the deadline (and again
// every millisecond after, should its first signal land before the wait
// began). Returns 0, or the errno of the failure (EINTR at the deadline).
int lockWithin(int fd, struct flock lock, int64_t timeoutMicros);

}  // namespace talvenik::platform
