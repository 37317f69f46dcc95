#include "platform/lock_wait_posix.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace talvenik::platform {

namespace {

// The signal that ends a wait for a turn at its time: a real-time one that
// nothing else of the door uses, caught only while a wait is on.
int turnTimerSignal() { return SIGRTMIN + 5; }

void ignoreSignal(int) {}

}  // namespace

int lockWithin(int fd, struct flock lock, int64_t timeoutMicros) {
  const int signal = turnTimerSignal();
  struct sigaction wake {};
  wake.sa_handler = ignoreSignal;
  sigemptyset(&wake.sa_mask);  // no SA_RESTART: the signal ends the wait
  struct sigaction previous {};
  if (::sigaction(signal, &wake, &previous) != 0) return errno;
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigset_t mask;
  ::pthread_sigmask(SIG_UNBLOCK, &only, &mask);

  struct sigevent event {};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = signal;
  event._sigev_un._tid = ::gettid();
  timer_t timer;
  int result = 0;
  if (::timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) {
    result = errno;
  } else {
    const int64_t micros = std::max<int64_t>(timeoutMicros, 1);
    struct itimerspec when {};
    when.it_value.tv_sec = static_cast<time_t>(micros / 1'000'000);
    when.it_value.tv_nsec = static_cast<long>(micros % 1'000'000 * 1000);
    when.it_interval.tv_nsec = 1'000'000;
    ::timer_settime(timer, 0, &when, nullptr);
    struct timespec deadline;
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    const int64_t end = deadline.tv_sec * int64_t{1'000'000'000} + deadline.tv_nsec + micros * 1000;
    for (;;) {
      if (::fcntl(fd, F_OFD_SETLKW, &lock) == 0) break;
      result = errno;
      if (result != EINTR) break;
      struct timespec now;
      ::clock_gettime(CLOCK_MONOTONIC, &now);
      if (now.tv_sec * int64_t{1'000'000'000} + now.tv_nsec >= end) break;
      result = 0;
    }
    // A signal of the timer still on its way is taken here, blocked, and
    // never meets the handler that was there before.
    ::pthread_sigmask(SIG_BLOCK, &only, nullptr);
    ::timer_delete(timer);
    const struct timespec none {};
    while (::sigtimedwait(&only, nullptr, &none) == signal) {
    }
  }
  ::sigaction(signal, &previous, nullptr);
  ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  return result;
}

}  // namespace talvenik::platform
