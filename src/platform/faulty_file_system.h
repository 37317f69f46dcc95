// A FileSystem that forwards every call to another one and fails the Nth,
// once or from then on, for tests that must show what a failure at each
// step leaves behind (a score file rewritten while the disk fails, say):
//
//   FaultyFileSystem files(real);
//   for (int n = 1;; ++n) {
//     files.failCall(n, {FileCondition::kDevice, DeviceError::kWriteFault});
//     ... run the operation, check the file holds the old or the new ...
//     if (!files.faulted()) break;  // the operation made fewer than n calls
//   }
#pragma once

#include <memory>

#include "platform/file_system.h"

namespace talvenik::platform {

class FaultyFileSystem : public FileSystem {
 public:
  enum class Persistence { kOnce, kFromThenOn };

  // Forwards to target, which must outlive this object.
  explicit FaultyFileSystem(FileSystem& target) : target_(target) {}
  // Forwards to target and owns it (to hand to SimulatedPlatform::setFileSystem).
  explicit FaultyFileSystem(std::unique_ptr<FileSystem> target)
      : owned_(std::move(target)), target_(*owned_) {}

  // Counts calls afresh from now: call n (1 is the next) fails with error,
  // and with kFromThenOn so does every call after it. n < 1 fails nothing.
  // Counted are all calls but status(), resolvedPath() and keepAccessOf(),
  // which cannot report a failure.
  void failCall(int n, FileError error = {FileCondition::kDevice, DeviceError::kGeneralFailure},
                Persistence persistence = Persistence::kOnce);
  // Stops failing; the count goes on.
  void heal() { failAt_ = 0; }

  // Calls counted since the last failCall() (or since construction).
  int calls() const { return calls_; }
  // Whether a call has failed since the last failCall().
  bool faulted() const { return failures_ > 0; }
  int failures() const { return failures_; }

  // A failing call does nothing and returns its failure value (-1, false,
  // no entries), except close(), which releases the handle as the host's
  // close does when it reports a late write error.
  int open(const std::string& path, OpenMode mode, FileError* error) override;
  int create(const std::string& path, FileError* error) override;
  int createExclusively(const std::string& path, FileError* error) override;
  int openRefusingLinks(const std::string& path, OpenMode mode, FileError* error) override;
  int64_t read(int handle, uint8_t* buffer, size_t n, FileError* error) override;
  int64_t write(int handle, const uint8_t* data, size_t n, FileError* error) override;
  int64_t append(int handle, const uint8_t* data, size_t n, FileError* error) override;
  int64_t seek(int handle, int64_t offset, SeekFrom from, FileError* error) override;
  bool sync(int handle, FileError* error) override;
  bool close(int handle, FileError* error) override;
  bool remove(const std::string& path, FileError* error) override;
  bool rename(const std::string& from, const std::string& to, FileError* error) override;
  bool makeDirectory(const std::string& path, FileError* error) override;
  bool linkNew(const std::string& existing, const std::string& path, FileError* error) override;
  FileStatus status(const std::string& path) override { return target_.status(path); }
  std::string resolvedPath(const std::string& path) override { return target_.resolvedPath(path); }
  void keepAccessOf(const std::string& like, int handle) override {
    target_.keepAccessOf(like, handle);
  }
  std::vector<DirectoryEntry> list(const std::string& directory, FileError* error) override;
  int waitForTurn(const std::string& path, int64_t timeoutMicros, FileError* error) override;

 private:
  // Counts the call; true (with error filled) when it is to fail.
  bool fails(FileError* error);

  std::unique_ptr<FileSystem> owned_;
  FileSystem& target_;
  int calls_ = 0;
  int failAt_ = 0;
  bool persistent_ = false;
  int failures_ = 0;
  FileError error_;
};

}  // namespace talvenik::platform
