// A slow disk for the write benches: preloaded into a door
// (LD_PRELOAD), every fsync and fdatasync first sleeps
// TALVENIK_BENCH_SYNC_MS milliseconds, as a busy disk's flush does.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>

namespace {

void slowDown() {
  static const long ms = [] {
    const char* text = std::getenv("TALVENIK_BENCH_SYNC_MS");
    return text ? std::atol(text) : 0L;
  }();
  if (ms > 0) usleep(static_cast<useconds_t>(ms * 1000));
}

}  // namespace

extern "C" int fsync(int fd) {
  static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  slowDown();
  return real(fd);
}

extern "C" int fdatasync(int fd) {
  static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
  slowDown();
  return real(fd);
}
