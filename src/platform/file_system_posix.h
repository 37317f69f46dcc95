// The host's files through POSIX calls, with sharing modes kept among door
// processes by advisory locks. Used by the host and by the simulated
// platform (whose tests work in real temporary directories).
#pragma once

#include <memory>

#include "platform/file_system.h"

namespace talvenik::platform {

std::unique_ptr<FileSystem> newPosixFileSystem();

}  // namespace talvenik::platform
