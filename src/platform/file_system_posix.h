// The host's files through POSIX calls, with sharing modes kept among door
// processes by advisory locks. Used by the host and by the simulated
// platform (whose tests work in real temporary directories).
#pragma once

#include <memory>
#include <string>

#include "platform/file_system.h"

namespace talvenik::platform {

std::unique_ptr<FileSystem> newPosixFileSystem();

// What a failing call was doing, to tell a read fault from a write fault.
enum class FileOperation { kRead, kWrite, kOther };

// The one translation of a host error number into a FileError. path is the
// path the call was about (empty when none): ENOENT is kPathNotFound when
// its directory is missing, kFileNotFound otherwise. EIO is a device fault
// (code 57 either way: a read fault while reading, a general failure
// otherwise), EROFS a write-protected device, ENOSPC, EDQUOT and EFBIG a full
// disk (kShortWrite), ETXTBSY a sharing violation. Numbers without a DOS counterpart give kOther;
// so does 0, so that a failure is never reported as success.
FileError fileErrorFromErrno(int errorNumber, const std::string& path, FileOperation operation);

}  // namespace talvenik::platform
