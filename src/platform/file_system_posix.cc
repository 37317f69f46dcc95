#include "platform/file_system_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>

#include "platform/lock_wait_posix.h"

namespace talvenik::platform {

namespace {

// Sharing is kept in one-byte advisory locks this far into the file, where
// no data of the door ever lies. Every open holds a shared lock on the bytes
// that say what it does (reads, writes) and what it refuses (readers,
// writers), and asks whether another open holds the byte it must not meet.
constexpr off_t kLockBase = off_t{1} << 62;
enum LockByte : off_t {
  kReading = 0,
  kWriting = 1,
  kDenyingRead = 2,
  kDenyingWrite = 3,
  kTurn = 4,  // waitForTurn's exclusive lock, apart from the sharing
};

struct Sharing {
  bool reads = false;
  bool writes = false;
  bool deniesRead = false;
  bool deniesWrite = false;
};

Sharing sharingOf(OpenMode mode) {
  Sharing s;
  s.reads = mode.access == kReadAccess || mode.access == kReadWriteAccess;
  s.writes = mode.access == kWriteAccess || mode.access == kReadWriteAccess;
  // Compatibility mode refuses other opens as deny read and write does.
  s.deniesRead = mode.sharing == kCompatibilityMode || mode.sharing == kDenyReadWrite ||
                 mode.sharing == kDenyRead;
  s.deniesWrite = mode.sharing == kCompatibilityMode || mode.sharing == kDenyReadWrite ||
                  mode.sharing == kDenyWrite;
  return s;
}

void report(FileError* error, FileError what) {
  if (error) *error = what;
}

void report(FileError* error, FileCondition condition) { report(error, FileError{condition}); }

void reportErrno(FileError* error, const std::string& path, FileOperation operation) {
  report(error, fileErrorFromErrno(errno, path, operation));
}

std::string directoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The door's handles must stay clear of 0 to 4 (and the kernel hands out
// the lowest free number, which is below 5 when standard handles are closed).
int raiseDescriptor(int fd) {
  if (fd >= kFirstFileHandle) return fd;
  const int raised = ::fcntl(fd, F_DUPFD_CLOEXEC, kFirstFileHandle);
  const int saved = errno;
  ::close(fd);
  errno = saved;
  return raised;
}

int openRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// A lock of the given type on the one byte that stands for byte.
struct flock byteLock(short type, LockByte byte) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = kLockBase + byte;
  lock.l_len = 1;
  return lock;
}

bool holdLock(int fd, LockByte byte) {
  struct flock lock = byteLock(F_RDLCK, byte);
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Whether an open other than fd's holds a lock on the byte. Open-file-
// description locks never report the asker's own.
bool heldByAnother(int fd, LockByte byte) {
  struct flock lock = byteLock(F_WRLCK, byte);
  if (::fcntl(fd, F_OFD_GETLK, &lock) != 0) return false;
  return lock.l_type != F_UNLCK;
}


class PosixFileSystem : public FileSystem {
 public:
  ~PosixFileSystem() override {
    for (const auto& [handle, file] : files_) {
      if (file.lockFd != handle) ::close(file.lockFd);
      ::close(handle);
    }
  }

  int open(const std::string& path, OpenMode mode, FileError* error) override {
    return openAs(path, mode, 0, error);
  }

  int create(const std::string& path, FileError* error) override {
    // Not O_TRUNC: a file another door holds must not be emptied before the
    // sharing check has refused this open.
    int fd = openRetrying(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0 && errno == EACCES) {
      // A file this process may write but not read.
      fd = openRetrying(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    }
    if (fd < 0) {
      reportErrno(error, path, FileOperation::kOther);
      return -1;
    }
    return admit(fd, path, OpenMode{kReadWriteAccess, kDenyWrite}, true, error);
  }

  int createExclusively(const std::string& path, FileError* error) override {
    // With O_EXCL nothing at the name is followed, a dangling symlink included.
    const int fd = openRetrying(
        path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
        0666);
    if (fd < 0) {
      reportErrno(error, path, FileOperation::kOther);
      return -1;
    }
    return admit(fd, path, OpenMode{kReadWriteAccess, kDenyWrite}, false, error);
  }

  int openRefusingLinks(const std::string& path, OpenMode mode, FileError* error) override {
    return openAs(path, mode, O_NOFOLLOW, error);
  }

  int waitForTurn(const std::string& path, int64_t timeoutMicros, FileError* error) override {
    const int fd = regularFileAbove(
        openRetrying(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                     0666),
        path, error);
    if (fd < 0) return -1;
    struct flock lock = byteLock(F_WRLCK, kTurn);
    int failure = ::fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 0 : errno;
    if (failure == EAGAIN || failure == EACCES) failure = lockWithin(fd, lock, timeoutMicros);
    if (failure != 0) {
      ::close(fd);
      const bool noLocks = failure == ENOLCK || failure == EINVAL || failure == EOPNOTSUPP;
      report(error, noLocks ? FileCondition::kInvalidFunction : FileCondition::kSharingViolation);
      return -1;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    files_[fd] = OpenFile{Sharing{}, fd};
    return fd;
  }

  int64_t read(int handle, uint8_t* buffer, size_t n, FileError* error) override {
    const std::optional<OpenFile> file = find(handle, error);
    if (!file) return -1;
    if (!file->sharing.reads) {
      report(error, FileCondition::kAccessDenied);
      return -1;
    }
    ssize_t got;
    do {
      got = ::read(handle, buffer, n);
    } while (got < 0 && errno == EINTR);
    if (got < 0) reportErrno(error, "", FileOperation::kRead);
    return got;
  }

  int64_t write(int handle, const uint8_t* data, size_t n, FileError* error) override {
    const std::optional<OpenFile> file = find(handle, error);
    if (!file) return -1;
    if (!file->sharing.writes) {
      report(error, FileCondition::kAccessDenied);
      return -1;
    }
    size_t done = 0;
    while (done < n) {
      const ssize_t put = ::write(handle, data + done, n - done);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) {
        reportErrno(error, "", FileOperation::kWrite);
        return done == 0 ? -1 : static_cast<int64_t>(done);
      }
      if (put == 0) {
        report(error, FileCondition::kShortWrite);
        break;
      }
      done += static_cast<size_t>(put);
    }
    return static_cast<int64_t>(done);
  }

  int64_t append(int handle, const uint8_t* data, size_t n, FileError* error) override {
    const std::optional<OpenFile> file = find(handle, error);
    if (!file) return -1;
    if (!file->sharing.writes) {
      report(error, FileCondition::kAccessDenied);
      return -1;
    }
    // One system call that finds the end and writes there under the inode's
    // lock: a retry of the remainder could land after another process's line.
    struct iovec piece = {const_cast<uint8_t*>(data), n};
    ssize_t put;
    do {
      put = ::pwritev2(handle, &piece, 1, -1, RWF_APPEND);
    } while (put < 0 && errno == EINTR);
    if (put < 0 && (errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS)) {
      put = appendWithFlag(handle, data, n);
    }
    if (put < 0) {
      reportErrno(error, "", FileOperation::kWrite);
      return -1;
    }
    if (static_cast<size_t>(put) < n) report(error, FileCondition::kShortWrite);
    return put;
  }

  int64_t seek(int handle, int64_t offset, SeekFrom from, FileError* error) override {
    if (!find(handle, error)) return -1;
    const int whence = from == SeekFrom::kStart ? SEEK_SET
                       : from == SeekFrom::kEnd ? SEEK_END
                                                : SEEK_CUR;
    const off_t position = ::lseek(handle, offset, whence);
    if (position < 0) reportErrno(error, "", FileOperation::kOther);
    return position;
  }

  bool sync(int handle, FileError* error) override {
    if (!find(handle, error)) return false;
    int result;
    do {
      result = ::fsync(handle);
    } while (result != 0 && errno == EINTR);
    if (result != 0) reportErrno(error, "", FileOperation::kWrite);
    return result == 0;
  }

  bool close(int handle, FileError* error) override {
    int lockFd;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      auto it = files_.find(handle);
      if (it == files_.end()) {
        report(error, FileCondition::kInvalidHandle);
        return false;
      }
      lockFd = it->second.lockFd;
      files_.erase(it);
    }
    if (lockFd != handle) ::close(lockFd);
    // Linux releases the descriptor even when close reports an error, so it
    // is never retried.
    if (::close(handle) != 0 && errno != EINTR) {
      reportErrno(error, "", FileOperation::kWrite);
      return false;
    }
    return true;
  }

  bool remove(const std::string& path, FileError* error) override {
    if (::unlink(path.c_str()) != 0) {
      reportErrno(error, path, FileOperation::kOther);
      return false;
    }
    return true;
  }

  bool linkNew(const std::string& existing, const std::string& path, FileError* error) override {
    if (::link(existing.c_str(), path.c_str()) != 0) {
      if (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP) {
        report(error, FileCondition::kInvalidFunction);
      } else {
        reportErrno(error, path, FileOperation::kOther);
      }
      return false;
    }
    return true;
  }

  bool makeDirectory(const std::string& path, FileError* error) override {
    if (::mkdir(path.c_str(), 0777) != 0) {
      reportErrno(error, path, FileOperation::kOther);
      return false;
    }
    return true;
  }

  bool rename(const std::string& from, const std::string& to, FileError* error) override {
    if (::rename(from.c_str(), to.c_str()) != 0) {
      // ENOENT is about whichever of the two is missing.
      struct stat st;
      const bool fromThere = ::stat(from.c_str(), &st) == 0;
      reportErrno(error, fromThere ? to : from, FileOperation::kOther);
      return false;
    }
    // The new name is durable only once its directory is on the disk too.
    const int dir = openRetrying(directoryOf(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
    return true;
  }

  FileStatus status(const std::string& path) override {
    FileStatus result;
    struct stat st;
    result.isSymlink = ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    if (::stat(path.c_str(), &st) != 0) return result;
    result.exists = true;
    result.isDirectory = S_ISDIR(st.st_mode);
    result.isRegularFile = S_ISREG(st.st_mode);
    result.readOnly = ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0;
    return result;
  }

  std::string resolvedPath(const std::string& path) override {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return path;
    std::string resolved = real;
    ::free(real);
    return resolved;
  }

  void keepAccessOf(const std::string& like, int handle) override {
    struct stat st;
    if (!find(handle, nullptr) || ::stat(like.c_str(), &st) != 0) return;
    // Owner first: a change of owner may clear the set-id bits that the
    // mode then puts back.
    if (::fchown(handle, st.st_uid, st.st_gid) != 0) {
      [[maybe_unused]] const int ignored = ::fchown(handle, static_cast<uid_t>(-1), st.st_gid);
    }
    ::fchmod(handle, st.st_mode & 07777);
  }

  std::vector<DirectoryEntry> list(const std::string& directory, FileError* error) override {
    std::vector<DirectoryEntry> entries;
    const std::string dirPath = directory.empty() ? "." : directory;
    DIR* dir = ::opendir(dirPath.c_str());
    if (!dir) {
      // The directory is itself the missing part of the path of any entry.
      reportErrno(error, dirPath + "/.", FileOperation::kOther);
      return entries;
    }
    for (;;) {
      errno = 0;
      const dirent* d = ::readdir(dir);
      if (!d) {
        if (errno != 0) reportErrno(error, dirPath, FileOperation::kRead);
        break;
      }
      const std::string name = d->d_name;
      if (name == "." || name == "..") continue;
      DirectoryEntry entry{name};
      if (d->d_type == DT_REG || d->d_type == DT_DIR) {
        entry.isRegularFile = d->d_type == DT_REG;
        entry.isDirectory = d->d_type == DT_DIR;
      } else {
        struct stat st;
        if (::fstatat(::dirfd(dir), d->d_name, &st, 0) == 0) {
          entry.isRegularFile = S_ISREG(st.st_mode);
          entry.isDirectory = S_ISDIR(st.st_mode);
        }
      }
      entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    return entries;
  }

 private:
  // open() with more flags: O_NOFOLLOW refuses a symlink at the name as a
  // non-file is refused (ELOOP, 5).
  int openAs(const std::string& path, OpenMode mode, int moreFlags, FileError* error) {
    if (static_cast<unsigned>(mode.access) > kReadWriteAccess ||
        static_cast<unsigned>(mode.sharing) > kDenyNone) {
      report(error, FileCondition::kParameterOutOfRange);
      return -1;
    }
    static constexpr int kAccessFlags[] = {O_RDONLY, O_WRONLY, O_RDWR};
    // O_NONBLOCK keeps a FIFO from holding the open; such files are refused below.
    const int create = mode.createIfMissing ? O_CREAT : 0;
    const int fd = openRetrying(
        path.c_str(),
        kAccessFlags[mode.access] | create | moreFlags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) {
      if ((moreFlags & O_NOFOLLOW) != 0 && errno == ELOOP) {
        report(error, FileCondition::kAccessDenied);
      } else {
        reportErrno(error, path, FileOperation::kOther);
      }
      return -1;
    }
    return admit(fd, path, mode, false, error);
  }

  struct OpenFile {
    Sharing sharing;
    int lockFd = -1;  // the open that holds the sharing locks: the handle itself, or a companion
  };

  std::optional<OpenFile> find(int handle, FileError* error) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = files_.find(handle);
    if (it == files_.end()) {
      report(error, FileCondition::kInvalidHandle);
      return std::nullopt;
    }
    return it->second;
  }

  // A freshly opened descriptor (or -1 with errno from the open) moved above
  // the standard handles, once it is a regular file; -1 with error set, and
  // the descriptor closed, otherwise.
  int regularFileAbove(int fd, const std::string& path, FileError* error) {
    if (fd >= 0) fd = raiseDescriptor(fd);
    if (fd < 0) {
      reportErrno(error, path, FileOperation::kOther);
      return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      report(error, FileCondition::kAccessDenied);
      return -1;
    }
    return fd;
  }

  // Takes a freshly opened descriptor into the table once it is a regular
  // file above the standard handles whose sharing agrees with the opens
  // already there; closes it otherwise.
  int admit(int fd, const std::string& path, OpenMode mode, bool truncate, FileError* error) {
    fd = regularFileAbove(fd, path, error);
    if (fd < 0) return -1;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    OpenFile file{sharingOf(mode), fd};
    if ((::fcntl(fd, F_GETFL) & O_ACCMODE) == O_WRONLY) {
      file.sharing.reads = false;  // a file create() could only open for writing
      file.lockFd = companionFor(fd, path);
    }
    if (!shareWithOthers(file)) {
      if (file.lockFd != fd) ::close(file.lockFd);
      ::close(fd);
      report(error, FileCondition::kSharingViolation);
      return -1;
    }
    if (truncate && ::ftruncate(fd, 0) != 0) {
      reportErrno(error, path, FileOperation::kWrite);
      if (file.lockFd != fd) ::close(file.lockFd);
      ::close(fd);
      return -1;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    files_[fd] = file;
    return fd;
  }

  // Shared locks need a descriptor open for reading; a write-only handle
  // keeps them on a read-only companion of the same file. Without one (no
  // read permission), its checks still run but others cannot see it.
  static int companionFor(int fd, const std::string& path) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    int companion = openRetrying(self.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (companion < 0)
      companion = openRetrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (companion >= 0) companion = raiseDescriptor(companion);
    return companion >= 0 ? companion : fd;
  }

  // Locks first, checks after: of two opens racing each other at least one
  // sees the other's locks, so both may fail but never both succeed where
  // their modes clash. Nothing here waits.
  static bool shareWithOthers(const OpenFile& file) {
    const Sharing& s = file.sharing;
    const int fd = file.lockFd;
    if ((::fcntl(fd, F_GETFL) & O_ACCMODE) != O_WRONLY) {
      const bool holds[] = {s.reads, s.writes, s.deniesRead, s.deniesWrite};
      for (off_t byte = kReading; byte <= kDenyingWrite; ++byte) {
        if (!holds[byte] || holdLock(fd, static_cast<LockByte>(byte))) continue;
        // A file system without locks: sharing cannot be kept there.
        if (errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP) return true;
        return false;  // another program holds the byte exclusively
      }
    }
    return !((s.reads && heldByAnother(fd, kDenyingRead)) ||
             (s.writes && heldByAnother(fd, kDenyingWrite)) ||
             (s.deniesRead && heldByAnother(fd, kReading)) ||
             (s.deniesWrite && heldByAnother(fd, kWriting)));
  }

  // For hosts whose pwritev2 lacks RWF_APPEND: O_APPEND for the one write.
  static ssize_t appendWithFlag(int handle, const uint8_t* data, size_t n) {
    const int flags = ::fcntl(handle, F_GETFL);
    if (flags < 0 || ::fcntl(handle, F_SETFL, flags | O_APPEND) != 0) return -1;
    ssize_t put;
    do {
      put = ::write(handle, data, n);
    } while (put < 0 && errno == EINTR);
    const int saved = errno;
    ::fcntl(handle, F_SETFL, flags);
    errno = saved;
    return put;
  }

  std::mutex mutex_;
  std::map<int, OpenFile> files_;
};

}  // namespace

FileError fileErrorFromErrno(int errorNumber, const std::string& path, FileOperation operation) {
  switch (errorNumber) {
    case ENOENT:
      return {path.empty() || isDirectory(directoryOf(path)) ? FileCondition::kFileNotFound
                                                             : FileCondition::kPathNotFound};
    case ENOTDIR:
      return {FileCondition::kPathNotFound};
    case EACCES:
    case EPERM:
    case EISDIR:
      return {FileCondition::kAccessDenied};
    case EMFILE:
    case ENFILE:
      return {FileCondition::kTooManyOpenFiles};
    case EBADF:
      return {FileCondition::kInvalidHandle};
    case ENOSPC:
    case EDQUOT:
    case EFBIG:  // the file can grow no further: full, as far as the door can tell
      return {FileCondition::kShortWrite};
    case ETXTBSY:  // a running program's file, which cannot be opened for writing
      return {FileCondition::kSharingViolation};
    case EIO:
      return {FileCondition::kDevice, operation == FileOperation::kRead
                                          ? DeviceError::kReadFault
                                          : DeviceError::kGeneralFailure};
    case EROFS:
      return {FileCondition::kDevice, DeviceError::kWriteProtected};
    case ENAMETOOLONG:
      return {FileCondition::kBadName};
    case EEXIST:
      return {FileCondition::kFileExists};
    case EXDEV:
      return {FileCondition::kNotSameDevice};
    default:
      return {FileCondition::kOther};
  }
}

std::unique_ptr<FileSystem> newPosixFileSystem() { return std::make_unique<PosixFileSystem>(); }

}  // namespace talvenik::platform
