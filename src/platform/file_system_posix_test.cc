/*
 * Runs the POSIX file layer against the real kernel, then the wrapper that injects failures into
 * it. The fixture's tests work in a scratch directory through one FileSystem. Those about several
 * processes fork a child that builds its own FileSystem, so that only the child holds what it
 * opens. Where the order of steps matters, pipes keep parent and child in step. The child leaves
 * by _exit, so it never runs on into the rest of the parent's test. Calls tell failure by their
 * return value and give the reason in a FileError, which several tests clear first so that an
 * earlier failure cannot satisfy a later check.
 */
#include "platform/file_system_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/faulty_file_system.h"
#include "platform/scratch_directory.h"

namespace talvenik::platform {
namespace {

// googletest builds a new fixture for each test, so handles and files of one test are not seen by
// the next. The scratch directory is a base class and therefore exists before fs_ is made and
// outlives it.
class PosixFileSystemTest : public ::testing::Test, public ScratchDirectory {
 protected:
  std::unique_ptr<FileSystem> fs_ = newPosixFileSystem();
};

TEST_F(PosixFileSystemTest, TranslatesHostErrors) {
  // Nothing is created here: only the directory of this path exists. That is what separates the
  // first two ENOENT rows, as path("missing/file") lacks its directory too.
  const std::string present = path("file");
  const std::string inMissingDirectory = path("missing/file");
  struct Case {
    int number;
    std::string path;
    FileOperation operation;
    FileCondition condition;
    DeviceError device;
  } cases[] = {
      {ENOENT, present, FileOperation::kOther, FileCondition::kFileNotFound, {}},
      {ENOENT, inMissingDirectory, FileOperation::kOther, FileCondition::kPathNotFound, {}},
      {ENOTDIR, present, FileOperation::kOther, FileCondition::kPathNotFound, {}},
      {EACCES, present, FileOperation::kOther, FileCondition::kAccessDenied, {}},
      {EPERM, present, FileOperation::kOther, FileCondition::kAccessDenied, {}},
      {EISDIR, present, FileOperation::kOther, FileCondition::kAccessDenied, {}},
      {EMFILE, "", FileOperation::kOther, FileCondition::kTooManyOpenFiles, {}},
      {ENFILE, "", FileOperation::kOther, FileCondition::kTooManyOpenFiles, {}},
      {EBADF, "", FileOperation::kRead, FileCondition::kInvalidHandle, {}},
      {ENOSPC, "", FileOperation::kWrite, FileCondition::kShortWrite, {}},
      {EDQUOT, "", FileOperation::kWrite, FileCondition::kShortWrite, {}},
      {EFBIG, "", FileOperation::kWrite, FileCondition::kShortWrite, {}},
      {ETXTBSY, present, FileOperation::kOther, FileCondition::kSharingViolation, {}},
      {EIO, "", FileOperation::kRead, FileCondition::kDevice, DeviceError::kReadFault},
      {EIO, "", FileOperation::kWrite, FileCondition::kDevice, DeviceError::kGeneralFailure},
      {EROFS, present, FileOperation::kOther, FileCondition::kDevice, DeviceError::kWriteProtected},
      {ENAMETOOLONG, present, FileOperation::kOther, FileCondition::kBadName, {}},
      {EEXIST, present, FileOperation::kOther, FileCondition::kFileExists, {}},
      {EXDEV, present, FileOperation::kOther, FileCondition::kNotSameDevice, {}},
      {ELOOP, present, FileOperation::kOther, FileCondition::kOther, {}},
      {0, "", FileOperation::kOther, FileCondition::kOther, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "errno " << c.number << " " << c.path);
    const FileError e = fileErrorFromErrno(c.number, c.path, c.operation);
    EXPECT_EQ(c.condition, e.condition);
    // Rows with another condition leave the device as {}, which is a filler and not an
    // expectation, so it is compared for device faults only.
    if (c.condition == FileCondition::kDevice) {
      EXPECT_EQ(c.device, e.device);
    }
  }
}

TEST_F(PosixFileSystemTest, HandlesStayAboveTheStandardOnes) {
  // When 3 and 4 are free the kernel would hand them out first.
  const bool threeWasFree = fcntl(3, F_GETFD) < 0;
  // F_GETFD changes nothing and fails on a descriptor that is not open, which makes it a probe for
  // a free number.
  const bool fourWasFree = fcntl(4, F_GETFD) < 0;
  writeFile("a", "x");
  FileError e;
  const int a = fs_->open(path("a"), {0, 4}, &e);
  const int b = fs_->create(path("b"), &e);
  EXPECT_GE(a, kFirstFileHandle);
  EXPECT_GE(b, kFirstFileHandle);
  // The two numbers must be as free or as taken as before. A descriptor first received as 3 and
  // then moved higher must not leave the 3 open behind it.
  EXPECT_EQ(threeWasFree, fcntl(3, F_GETFD) < 0);
  EXPECT_EQ(fourWasFree, fcntl(4, F_GETFD) < 0);
  EXPECT_TRUE(fs_->close(a, &e));
  EXPECT_TRUE(fs_->close(b, &e));
}

TEST_F(PosixFileSystemTest, RefusesHandlesItDidNotHandOut) {
  writeFile("a", "x");
  FileError e;
  const int h = fs_->open(path("a"), {0, 4}, &e);
  ASSERT_TRUE(fs_->close(h, &e));
  uint8_t byte;
  // These are a handle already closed, two standard descriptors that fs_ never gave out, and a
  // number that is never valid. A layer passing the number straight to the kernel would accept 0
  // and 2.
  for (int handle : {h, 0, 2, -1}) {
    e = {};
    EXPECT_EQ(-1, fs_->read(handle, &byte, 1, &e));
    EXPECT_EQ(FileCondition::kInvalidHandle, e.condition);
    e = {};
    EXPECT_FALSE(fs_->close(handle, &e));
    EXPECT_EQ(FileCondition::kInvalidHandle, e.condition);
  }
  // This needs a test process started with descriptor 0 open; otherwise it fails without any close
  // having gone wrong.
  EXPECT_GE(fcntl(0, F_GETFD), 0) << "standard input must stay open";
}

TEST_F(PosixFileSystemTest, ReadAndWriteKeepToTheAccessOpened) {
  writeFile("a", "abc");
  FileError e;
  const int reader = fs_->open(path("a"), {0, 4}, &e);
  // Both opens deny nothing (sharing 4), so reader and writer can hold the file together and the
  // refusals below come from the access alone.
  const int writer = fs_->open(path("a"), {1, 4}, &e);
  uint8_t buffer[4];
  EXPECT_EQ(-1, fs_->write(reader, buffer, 1, &e));
  EXPECT_EQ(FileCondition::kAccessDenied, e.condition);
  e = {};
  EXPECT_EQ(-1, fs_->read(writer, buffer, 1, &e));
  EXPECT_EQ(FileCondition::kAccessDenied, e.condition);
  // Asking for 4 bytes of a 3-byte file gives the short count 3, not an error. It also shows that
  // the refused write neither moved the reader's position nor changed the length.
  EXPECT_EQ(3, fs_->read(reader, buffer, 4, &e));
  fs_->close(reader, &e);
  fs_->close(writer, &e);
}

TEST_F(PosixFileSystemTest, OpensOnlyRegularFilesAndNeverWaitsOnAPipe) {
  ASSERT_EQ(0, mkfifo(path("pipe").c_str(), 0600));
  std::filesystem::create_directory(path("dir"));
  for (const char* name : {"pipe", "dir"}) {
    for (int access : {0, 1, 2}) {
      SCOPED_TRACE(testing::Message() << name << " access " << access);
      FileError e;
      // A blocking open of the pipe would hang here: nobody writes it.
      EXPECT_EQ(-1, fs_->open(path(name), {access, 4}, &e));
      // The condition depends on where the open is refused. EISDIR translates to kAccessDenied,
      // while a write-only open that does not wait fails with ENXIO on a pipe without a reader, a
      // number that the translation table above does not list.
      EXPECT_TRUE(e.condition == FileCondition::kAccessDenied ||
                  e.condition == FileCondition::kOther);
    }
  }
  FileError e;
  EXPECT_EQ(-1, fs_->open(path("none"), {0, 4}, &e));
  EXPECT_EQ(FileCondition::kFileNotFound, e.condition);
  EXPECT_EQ(-1, fs_->open(path("none/x"), {0, 4}, &e));
  EXPECT_EQ(FileCondition::kPathNotFound, e.condition);
  // No file "a" exists in this test, so the access code 3 must be rejected before the path is
  // looked up; otherwise kFileNotFound would come back.
  EXPECT_EQ(-1, fs_->open(path("a"), {3, 4}, &e));
  EXPECT_EQ(FileCondition::kParameterOutOfRange, e.condition);
}

// Access and sharing of an open already there, and of a second open.
struct SharingCase {
  // Access 0 reads, 1 writes and 2 does both. Sharing 4 denies nothing, 3 denies reading, 2 denies
  // writing, 1 denies both, and 0 is compatibility mode.
  int access1, sharing1, access2, sharing2;
  bool allowed;
};

// The check runs both ways: the second open's access against the first's sharing, and the first's
// access against the second's sharing. With {1, 4, 0, 2} the first denies nothing, yet the second
// is refused because it denies writing while a writer is there.
TEST_F(PosixFileSystemTest, SharingModesOfTwoOpens) {
  const SharingCase cases[] = {
      {0, 4, 0, 4, true},                        // readers sharing everything
      {0, 4, 1, 4, true},  {0, 2, 1, 4, false},  // deny write keeps writers out
      {1, 4, 0, 2, false},                       // and cannot be had while one writes
      {1, 2, 0, 4, true},                        // the score file being written stays readable
      {1, 2, 1, 2, false}, {1, 4, 1, 2, false},  // a write-only open is seen by others too
      {0, 3, 1, 4, true},                        // deny read lets writers in
      {0, 3, 0, 4, false}, {0, 4, 2, 3, false}, {2, 1, 0, 4, false},  // deny read and write
      {0, 4, 0, 1, false}, {0, 0, 0, 4, false},  // compatibility mode denies both
      {0, 4, 0, 0, false}, {0, 0, 0, 0, false},
  };
  writeFile("f", "data");
  for (const SharingCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "first " << c.access1 << "/" << c.sharing1 << ", second "
                                    << c.access2 << "/" << c.sharing2);
    FileError e;
    const int first = fs_->open(path("f"), {c.access1, c.sharing1}, &e);
    ASSERT_GE(first, 0);
    // Both handles belong to one process, so the modes must also bind opens within a process.
    // Traditional fcntl record locks would not do, as they never conflict with their own process.
    const int second = fs_->open(path("f"), {c.access2, c.sharing2}, &e);
    if (c.allowed) {
      EXPECT_GE(second, 0);
      fs_->close(second, &e);
    } else {
      EXPECT_EQ(-1, second);
      EXPECT_EQ(FileCondition::kSharingViolation, e.condition);
    }
    fs_->close(first, &e);
    // Closing the first releases what it held.
    const int again = fs_->open(path("f"), {c.access2, c.sharing2}, &e);
    // The second combination must succeed on its own, which shows that a refusal came from the
    // first open and that a refused open leaves no lock of its own behind.
    EXPECT_GE(again, 0);
    fs_->close(again, &e);
  }
}

// Create may empty the file only once sharing is granted. Truncating as part of the open itself
// would lose "old" before the conflict was noticed.
TEST_F(PosixFileSystemTest, CreateLeavesAFileHeldWithDenyWriteAsItWas) {
  writeFile("f", "old");
  FileError e;
  const int holder = fs_->open(path("f"), {0, 2}, &e);
  ASSERT_GE(holder, 0);
  EXPECT_EQ(-1, fs_->create(path("f"), &e));
  EXPECT_EQ(FileCondition::kSharingViolation, e.condition);
  EXPECT_EQ("old", readFile("f"));
  fs_->close(holder, &e);

  const int created = fs_->create(path("f"), &e);
  ASSERT_GE(created, 0);
  EXPECT_EQ("", readFile("f"));
  fs_->close(created, &e);
}

TEST_F(PosixFileSystemTest, SharingHoldsAcrossProcessesUntilTheHolderEnds) {
  writeFile("f", "data");
  int ready[2];
  ASSERT_EQ(0, pipe(ready));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FileError e;
    auto fs = newPosixFileSystem();
    // Opened after the fork, the descriptor is the child's alone, so the child's death is enough
    // to drop the lock.
    const bool opened = fs->open(path("f"), {0, 2}, &e) >= 0;
    (void)!::write(ready[1], opened ? "y" : "n", 1);
    sleep(60);  // killed by the parent without closing anything
    _exit(0);
  }
  // With the parent's write end closed, a child that dies before answering gives end of file and a
  // failed assertion, where the read would otherwise block forever.
  close(ready[1]);
  char answer = 0;
  ASSERT_EQ(1, ::read(ready[0], &answer, 1));
  close(ready[0]);
  ASSERT_EQ('y', answer);

  FileError e;
  EXPECT_EQ(-1, fs_->open(path("f"), {1, 4}, &e));
  EXPECT_EQ(FileCondition::kSharingViolation, e.condition);
  kill(child, SIGKILL);
  // Once the child is reaped its descriptors are closed, so the open that follows cannot race with
  // its end.
  waitpid(child, nullptr, 0);
  const int h = fs_->open(path("f"), {1, 4}, &e);
  EXPECT_GE(h, 0);
  fs_->close(h, &e);
}

// The turn of a file is one process's at a time and apart from its sharing:
// a wait ends at its time, or when the holder lets go or is killed, and
// leaves the timer's signal as it found it.
TEST_F(PosixFileSystemTest, TurnsPassFromHolderToWaiterAndAWaitEndsAtItsTime) {
  using Clock = std::chrono::steady_clock;
  // The first pass lets the child give up its turn by closing; the second kills it while it holds
  // the turn.
  for (const bool killed : {false, true}) {
    int ready[2], go[2];
    ASSERT_EQ(0, pipe(ready));
    ASSERT_EQ(0, pipe(go));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      FileError e;
      auto fs = newPosixFileSystem();
      // Times are in microseconds, so this waits up to one second. Nobody has written "lock"
      // before the first pass: waitForTurn makes the file, and the parent's plain open below
      // relies on that.
      const int turn = fs->waitForTurn(path("lock"), 1'000'000, &e);
      (void)!::write(ready[1], turn >= 0 ? "y" : "n", 1);
      char c;
      (void)!::read(go[0], &c, 1);
      // The pause lets the parent enter its long wait while the turn is still held, so that it has
      // to be woken and does not simply find the turn free.
      usleep(100'000);
      fs->close(turn, &e);  // or killed before, holding it
      sleep(60);
      _exit(0);
    }
    char answer = 0;
    ASSERT_EQ(1, ::read(ready[0], &answer, 1));
    ASSERT_EQ('y', answer);

    FileError e;
    const int shared = fs_->open(path("lock"), {2, 1}, &e);  // sharing is not the turn
    EXPECT_GE(shared, 0);
    fs_->close(shared, &e);
    auto began = Clock::now();
    EXPECT_EQ(-1, fs_->waitForTurn(path("lock"), 150'000, &e));
    EXPECT_EQ(FileCondition::kSharingViolation, e.condition);
    EXPECT_GE(Clock::now() - began, std::chrono::milliseconds(150));
    struct sigaction now {};
    // This is the signal whose handler must be back at the default after a wait that ran out.
    sigaction(SIGRTMIN + 5, nullptr, &now);
    EXPECT_EQ(SIG_DFL, now.sa_handler);

    if (killed) {
      kill(child, SIGKILL);
    } else {
      (void)!::write(go[1], "g", 1);
    }
    began = Clock::now();
    e = {};
    const int turn = fs_->waitForTurn(path("lock"), 30'000'000, &e);
    EXPECT_GE(turn, 0) << killed;
    // The wait may last 30 seconds, so success within 20 shows that the release or the death of
    // the holder ended it.
    EXPECT_LT(Clock::now() - began, std::chrono::seconds(20)) << "woken by the time, not the turn";
    fs_->close(turn, &e);
    // After a release this cuts short the child's long sleep. After a kill it does no harm: the
    // child is not yet reaped, so its process number cannot belong to another process.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
  }
}

TEST_F(PosixFileSystemTest, AppendsOfTwoProcessesNeverInterleave) {
  writeFile("log", "");
  constexpr int kLines = 2000;
  auto appendLines = [&](char who) {
    auto fs = newPosixFileSystem();
    FileError e;
    const int h = fs->open(path("log"), {2, 4}, &e);
    if (h < 0) return false;
    for (int n = 0; n < kLines; ++n) {
      // Lines of varying length, each telling who wrote it and how long it is.
      const std::string body(static_cast<size_t>(20 + n % 300), who);
      const std::string line = std::to_string(n) + " " + body + "\n";
      // A short count is a failure as well: a line finished by a second append could have the
      // other process's line in its middle.
      if (fs->append(h, reinterpret_cast<const uint8_t*>(line.data()), line.size(), &e) !=
          static_cast<int64_t>(line.size())) {
        return false;
      }
    }
    return fs->close(h, &e);
  };
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // A failed expectation in the child would not reach the parent's results, so the child reports
  // through its exit status.
  if (child == 0) _exit(appendLines('c') ? 0 : 1);
  EXPECT_TRUE(appendLines('p'));
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  std::istringstream log(readFile("log"));
  std::map<char, int> next{{'c', 0}, {'p', 0}};
  std::string line;
  while (std::getline(log, line)) {
    const size_t blank = line.find(' ');
    ASSERT_NE(std::string::npos, blank) << line;
    const int n = std::stoi(line.substr(0, blank));
    const std::string body = line.substr(blank + 1);
    ASSERT_FALSE(body.empty());
    const char who = body[0];
    ASSERT_EQ(std::string(static_cast<size_t>(20 + n % 300), who), body) << "torn line " << line;
    // Each writer's numbers must rise by one from 0, while the two writers may mix freely: c 0, p
    // 0, p 1, c 1 is fine.
    ASSERT_EQ(next[who], n) << "lost or doubled line of " << who;
    ++next[who];
  }
  // Lines missing at the very end leave no gap for the loop to notice; only the totals show them.
  EXPECT_EQ(kLines, next['c']);
  EXPECT_EQ(kLines, next['p']);
}

TEST_F(PosixFileSystemTest, AppendGoesToTheEndWhereverThePositionIs) {
  writeFile("f", "abc");
  FileError e;
  const int h = fs_->open(path("f"), {2, 4}, &e);
  ASSERT_EQ(0, fs_->seek(h, 0, SeekFrom::kStart, &e));
  EXPECT_EQ(3, fs_->append(h, reinterpret_cast<const uint8_t*>("xyz"), 3, &e));
  // Seeking by 0 from the current position just reports it. The append has moved it from 0 to the
  // new end, 3 + 3 = 6; a write at the old position would have left "xyz" alone in the file.
  EXPECT_EQ(6, fs_->seek(h, 0, SeekFrom::kCurrent, &e));
  fs_->close(h, &e);
  EXPECT_EQ("abcxyz", readFile("f"));
}

TEST_F(PosixFileSystemTest, RenameStatusAndList) {
  writeFile("new", "N");
  writeFile("old", "O");
  std::filesystem::create_directory(path("sub"));
  symlink(path("new").c_str(), path("link").c_str());
  FileError e;
  // Rename replaces an existing target. It also takes away the name that "link" points to, which
  // makes the link dangling for the listing below.
  ASSERT_TRUE(fs_->rename(path("new"), path("old"), &e));
  EXPECT_EQ("N", readFile("old"));
  EXPECT_FALSE(fs_->status(path("new")).exists);
  EXPECT_FALSE(fs_->rename(path("new"), path("old"), &e));
  EXPECT_EQ(FileCondition::kFileNotFound, e.condition);
  EXPECT_FALSE(fs_->rename(path("old"), path("none/old"), &e));
  EXPECT_EQ(FileCondition::kPathNotFound, e.condition);

  const FileStatus file = fs_->status(path("old"));
  EXPECT_TRUE(file.exists && file.isRegularFile && !file.isDirectory);
  EXPECT_TRUE(fs_->status(path("sub")).isDirectory);

  std::map<std::string, DirectoryEntry> seen;
  for (const DirectoryEntry& entry : fs_->list(dir_.string(), &e)) seen[entry.name] = entry;
  ASSERT_EQ(3u, seen.size());  // old, sub and the dangling link; no "." or ".."
  EXPECT_TRUE(seen["old"].isRegularFile);
  EXPECT_TRUE(seen["sub"].isDirectory);
  EXPECT_FALSE(seen["link"].isRegularFile || seen["link"].isDirectory);

  EXPECT_TRUE(fs_->list(path("none"), &e).empty());
  // An empty list alone could also mean an empty directory; the condition tells the two apart.
  EXPECT_EQ(FileCondition::kPathNotFound, e.condition);
  e = {};
  EXPECT_FALSE(fs_->remove(path("sub"), &e));
  EXPECT_EQ(FileCondition::kAccessDenied, e.condition);
}

TEST_F(PosixFileSystemTest, ReadOnlyIsWhatThisProcessMayNotWrite) {
  writeFile("f", "x");
  chmod(path("f").c_str(), 0444);
  // A privileged user may write despite mode 0444, so the test asks the kernel and expects
  // readOnly to be the opposite of the answer.
  const bool privileged = access(path("f").c_str(), W_OK) == 0;
  EXPECT_EQ(!privileged, fs_->status(path("f")).readOnly);
  FileError e;
  if (!privileged) {
    EXPECT_EQ(-1, fs_->open(path("f"), {1, 4}, &e));
    EXPECT_EQ(FileCondition::kAccessDenied, e.condition);
  }
}

TEST(FaultyFileSystemTest, FailsTheNthCallOnceOrFromThenOn) {
  auto real = newPosixFileSystem();
  FaultyFileSystem faulty(*real);
  const FileError disk{FileCondition::kDevice, DeviceError::kWriteFault};
  FileError e;
  // The count starts at failCall: 2 means the second call from here, whichever method it is.
  faulty.failCall(2, disk);
  EXPECT_FALSE(faulty.remove("/nonexistent/a", &e));  // call 1: forwarded
  // The condition comes from the real file system, as the injected one would be kDevice.
  EXPECT_EQ(FileCondition::kPathNotFound, e.condition);
  EXPECT_FALSE(faulty.faulted());
  e = {};
  EXPECT_TRUE(faulty.list("/", &e).empty());  // call 2: fails
  EXPECT_EQ(FileCondition::kDevice, e.condition);
  EXPECT_EQ(DeviceError::kWriteFault, e.device);
  e = {};
  EXPECT_FALSE(faulty.list("/", &e).empty());  // call 3: forwarded again
  // Injected failures count as calls too: one forwarded, one failed, one forwarded.
  EXPECT_EQ(3, faulty.calls());
  EXPECT_EQ(1, faulty.failures());

  // Arming again starts both counts afresh. The next call is call 1, and failures() is 2 after two
  // more faults, not 3.
  faulty.failCall(1, disk, FaultyFileSystem::Persistence::kFromThenOn);
  EXPECT_TRUE(faulty.list("/", &e).empty());
  EXPECT_TRUE(faulty.list("/", &e).empty());
  EXPECT_EQ(2, faulty.failures());
  faulty.heal();
  EXPECT_FALSE(faulty.list("/", &e).empty());
}

TEST(FaultyFileSystemTest, AFailingCloseStillReleasesTheHandle) {
  auto real = newPosixFileSystem();
  FaultyFileSystem faulty(*real);
  FileError e;
  // Opening before failCall keeps the open out of the count, so that the close is call 1. The path
  // needs a host with /proc.
  const int h = faulty.open("/proc/self/stat", {0, 4}, &e);
  ASSERT_GE(h, 0);
  faulty.failCall(1);
  EXPECT_FALSE(faulty.close(h, &e));
  e = {};
  // Asking the wrapped file system directly shows that the handle is gone although the wrapper
  // reported failure, so a caller must not close again after a failed close.
  EXPECT_FALSE(real->close(h, &e));
  EXPECT_EQ(FileCondition::kInvalidHandle, e.condition);
}

}  // namespace
}  // namespace talvenik::platform
