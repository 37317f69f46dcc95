#include "platform/fatal_signals_posix.h"

#include <signal.h>

#include <csignal>

namespace talvenik::platform {

namespace {

// Signal-handler state: written by normal code before a function is counted,
// read only by the handler.
constexpr int kMaxRestores = 8;
void (*restores[kMaxRestores])() = {};
volatile std::sig_atomic_t restoreCount = 0;

extern "C" void restoreAndReraise(int signal) {
  for (int i = 0; i < restoreCount; ++i) restores[i]();
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);
}

// Every signal whose default action ends the process.
constexpr int kFatalSignals[] = {
    SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,
    SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGALRM,   SIGTERM, SIGXCPU,
    SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGSTKFLT, SIGPWR,  SIGSYS,
};

void installHandlers() {
  for (int signal : kFatalSignals) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) != 0) continue;
    if (current.sa_handler != SIG_DFL || (current.sa_flags & SA_SIGINFO)) continue;
    struct sigaction action {};
    action.sa_handler = restoreAndReraise;
    sigfillset(&action.sa_mask);  // one restore at a time
    action.sa_flags = SA_RESETHAND;
    sigaction(signal, &action, nullptr);
  }
}

}  // namespace

void addFatalSignalRestore(void (*restore)()) {
  if (restoreCount == 0) installHandlers();
  for (int i = 0; i < restoreCount; ++i) {
    if (restores[i] == restore) return;
  }
  if (restoreCount >= kMaxRestores) return;
  restores[restoreCount] = restore;
  restoreCount = restoreCount + 1;
}

}  // namespace talvenik::platform
