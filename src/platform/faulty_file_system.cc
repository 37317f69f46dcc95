/*
 * Each counted operation first asks fails(), which advances one counter shared by all of them and
 * decides from the plan set in failCall() whether this call breaks. Only a call that passes
 * reaches target_, whose result and error come back unchanged. So n means the order of calls
 * across the whole object, whatever their kind or handle.
 */
#include "platform/faulty_file_system.h"

namespace talvenik::platform {

void FaultyFileSystem::failCall(int n, FileError error, Persistence persistence) {
  calls_ = 0;
  failures_ = 0;
  // Zero means no planned failure, the value heal() stores too.
  failAt_ = n < 1 ? 0 : n;
  persistent_ = persistence == Persistence::kFromThenOn;
  error_ = error;
}

bool FaultyFileSystem::fails(FileError* error) {
  // Counted even with no failure planned, so a run after failCall(0) measures how many calls an
  // operation makes.
  ++calls_;
  // With failAt_ 3, calls 1 and 2 pass and call 3 fails; call 4 passes under kOnce but fails under
  // kFromThenOn.
  if (failAt_ == 0 || calls_ < failAt_ || (calls_ > failAt_ && !persistent_)) return false;
  ++failures_;
  if (error) *error = error_;
  return true;
}

int FaultyFileSystem::open(const std::string& path, OpenMode mode, FileError* error) {
  return fails(error) ? -1 : target_.open(path, mode, error);
}

int FaultyFileSystem::create(const std::string& path, FileError* error) {
  return fails(error) ? -1 : target_.create(path, error);
}

int FaultyFileSystem::createExclusively(const std::string& path, FileError* error) {
  return fails(error) ? -1 : target_.createExclusively(path, error);
}

int FaultyFileSystem::openRefusingLinks(const std::string& path, OpenMode mode, FileError* error) {
  return fails(error) ? -1 : target_.openRefusingLinks(path, mode, error);
}

int64_t FaultyFileSystem::read(int handle, uint8_t* buffer, size_t n, FileError* error) {
  return fails(error) ? -1 : target_.read(handle, buffer, n, error);
}

// An injected failure is always -1 with nothing written, never a short count.
int64_t FaultyFileSystem::write(int handle, const uint8_t* data, size_t n, FileError* error) {
  return fails(error) ? -1 : target_.write(handle, data, n, error);
}

int64_t FaultyFileSystem::append(int handle, const uint8_t* data, size_t n, FileError* error) {
  return fails(error) ? -1 : target_.append(handle, data, n, error);
}

int64_t FaultyFileSystem::seek(int handle, int64_t offset, SeekFrom from, FileError* error) {
  return fails(error) ? -1 : target_.seek(handle, offset, from, error);
}

bool FaultyFileSystem::sync(int handle, FileError* error) {
  return fails(error) ? false : target_.sync(handle, error);
}

bool FaultyFileSystem::close(int handle, FileError* error) {
  if (!fails(error)) return target_.close(handle, error);
  // Null keeps the target's own error from overwriting the injected one; skipping this close would
  // leave the handle open in the target.
  target_.close(handle, nullptr);
  return false;
}

bool FaultyFileSystem::remove(const std::string& path, FileError* error) {
  return fails(error) ? false : target_.remove(path, error);
}

bool FaultyFileSystem::rename(const std::string& from, const std::string& to, FileError* error) {
  return fails(error) ? false : target_.rename(from, to, error);
}

bool FaultyFileSystem::linkNew(const std::string& existing, const std::string& path,
                               FileError* error) {
  return fails(error) ? false : target_.linkNew(existing, path, error);
}

bool FaultyFileSystem::makeDirectory(const std::string& path, FileError* error) {
  return fails(error) ? false : target_.makeDirectory(path, error);
}

std::vector<DirectoryEntry> FaultyFileSystem::list(const std::string& directory, FileError* error) {
  // An empty directory also gives no entries, so only error tells the two apart.
  if (fails(error)) return {};
  return target_.list(directory, error);
}

int FaultyFileSystem::waitForTurn(const std::string& path, int64_t timeoutMicros,
                                  FileError* error) {
  // Fails at once, without spending any of the timeout.
  if (fails(error)) return -1;
  return target_.waitForTurn(path, timeoutMicros, error);
}

}  // namespace talvenik::platform
