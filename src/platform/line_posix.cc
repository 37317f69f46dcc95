#include "platform/line_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/fatal_signals_posix.h"

namespace talvenik::platform {

namespace {

// The signal handler's state, global because a handler can reach nothing
// else.
volatile std::sig_atomic_t hangupFlag = 0;

// The sysop's terminals, -1 for a free slot; whether one hung up, and the
// monotonic second its first SIGHUP came.
constexpr int kSysopTerminals = 4;
volatile std::sig_atomic_t sysopTerminals[kSysopTerminals] = {-1, -1, -1, -1};
volatile std::sig_atomic_t sysopHangupFlag = 0;
volatile std::sig_atomic_t sysopHangupSecond = 0;
// One hang-up may bring a SIGHUP from the kernel and more from the shell
// that ran the door, all at once; one later than this is the caller's, the
// terminal hung up for good.
constexpr int kSysopHangupSeconds = 3;

int monotonicSecond() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int>(ts.tv_sec);
}

// Async-signal-safe: poll(2) only.
bool aSysopTerminalHungUp() {
  for (int i = 0; i < kSysopTerminals; ++i) {
    const int fd = sysopTerminals[i];
    if (fd < 0) continue;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) return true;
  }
  return false;
}

// Async-signal-safe: poll(2) and clock_gettime(2) only.
extern "C" void onEndSignal(int signal) {
  const int saved = errno;
  bool sysops = false;
  if (signal == SIGHUP && aSysopTerminalHungUp()) {
    const int second = monotonicSecond();
    if (!sysopHangupFlag) {
      sysopHangupFlag = 1;
      sysopHangupSecond = second;
    }
    sysops = second - sysopHangupSecond <= kSysopHangupSeconds;
  }
  if (!sysops) hangupFlag = 1;
  errno = saved;
}

// The file status flags of descriptors the door shares with the board, as
// found, for a fatal signal to put back (a board whose end is left
// non-blocking gets EAGAIN on its next read).
constinit FatalSignalRestoreTable<int> savedFlags;

extern "C" void restoreFlagsNow() {
  savedFlags.restore([](int fd, int flags) { fcntl(fd, F_SETFL, flags); });
}

// Returns the slot, or -1 when the flags are unknown or no slot is free.
int keepFlags(int fd, int flags) {
  if (flags < 0) return -1;
  return savedFlags.keep(fd, flags, restoreFlagsNow);
}

bool isSocket(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

bool wouldBlock(int err) { return err == EAGAIN || err == EWOULDBLOCK || err == EINTR; }

int makeNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  return flags;
}

}  // namespace

bool hangupSignalled() { return hangupFlag != 0; }

bool sysopTerminalHungUp() { return sysopHangupFlag != 0; }

void watchSysopTerminal(int fd) {
  if (fd < 0) return;
  for (int i = 0; i < kSysopTerminals; ++i) {
    if (sysopTerminals[i] == fd) return;
    if (sysopTerminals[i] < 0) {
      sysopTerminals[i] = fd;
      return;
    }
  }
}

void installLineSignals() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a hang-up must end a wait in progress
    sigaction(SIGHUP, &action, nullptr);
    // A board or sysop that ends the door while a caller is on the line
    // gets the same orderly end as a hang-up: the line and the terminal are
    // put back and the door exits with status 0.
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    return true;
  }();
  (void)installed;
}

DescriptorLine::DescriptorLine(int in, int out, bool owned) : in_(in), out_(out), owned_(owned) {
  installLineSignals();
  inIsSocket_ = isSocket(in_);
  outIsSocket_ = out_ == in_ ? inIsSocket_ : isSocket(out_);
  // Both flags are read before either is changed: stdin and stdout often
  // share one open file description, and restoring must give back the
  // original value, not the non-blocking one.
  savedInFlags_ = fcntl(in_, F_GETFL);
  savedOutFlags_ = out_ == in_ ? savedInFlags_ : fcntl(out_, F_GETFL);
  if (!owned_) {
    inFlagsSlot_ = keepFlags(in_, savedInFlags_);
    if (out_ != in_) outFlagsSlot_ = keepFlags(out_, savedOutFlags_);
  }
  makeNonBlocking(in_);
  if (out_ != in_) makeNonBlocking(out_);
}

DescriptorLine::~DescriptorLine() {
  if (owned_) {
    close(in_);
    if (out_ != in_) close(out_);
    return;
  }
  if (out_ != in_ && savedOutFlags_ >= 0) fcntl(out_, F_SETFL, savedOutFlags_);
  if (savedInFlags_ >= 0) fcntl(in_, F_SETFL, savedInFlags_);
  savedFlags.forget(outFlagsSlot_);
  savedFlags.forget(inFlagsSlot_);
}

size_t DescriptorLine::receive(uint8_t* buffer, size_t max) {
  // Read on after the far end has gone: what it sent before leaving is still
  // there to be taken.
  if (max == 0) return 0;
  const ssize_t n = inIsSocket_ ? recv(in_, buffer, max, 0) : read(in_, buffer, max);
  if (n > 0) return static_cast<size_t>(n);
  if (n == 0) {
    if (zeroReadIsEndOfFile_) present_ = false;
    return 0;
  }
  if (!wouldBlock(errno)) present_ = false;
  return 0;
}

bool DescriptorLine::transmitReady() {
  if (!present_) return true;  // the byte goes nowhere, but nothing should wait for it
  pollfd fd{out_, POLLOUT, 0};
  if (poll(&fd, 1, 0) <= 0) return false;
  if (fd.revents & (POLLERR | POLLHUP | POLLNVAL)) present_ = false;
  return true;
}

bool DescriptorLine::transmit(uint8_t byte) {
  if (!present_) return false;
  for (;;) {
    const ssize_t n = outIsSocket_ ? send(out_, &byte, 1, MSG_NOSIGNAL) : write(out_, &byte, 1);
    if (n == 1) return true;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    present_ = false;
    return false;
  }
}

size_t DescriptorLine::transmitRun(const uint8_t* data, size_t n) {
  if (!present_) return n;
  for (;;) {
    const ssize_t put = outIsSocket_ ? send(out_, data, n, MSG_NOSIGNAL) : write(out_, data, n);
    if (put >= 0) return static_cast<size_t>(put);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    present_ = false;
    return n;
  }
}

bool DescriptorLine::farEndPresent() {
  if (hangupSignalled()) return false;
  if (!present_) return false;
  short events = POLLIN;
  if (inIsSocket_) events |= POLLRDHUP;
  pollfd fd{in_, events, 0};
  if (poll(&fd, 1, 0) > 0 && (fd.revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP))) {
    present_ = false;
  }
  return present_;
}

bool DescriptorLine::carrierPresent() { return farEndPresent(); }

}  // namespace talvenik::platform
