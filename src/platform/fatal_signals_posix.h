// Putting back what the door changed on descriptors it shares with the
// board (file status flags, terminal settings) when a signal ends it.
// Destructors do this on every orderly end; a signal whose default action
// ends the process runs no destructor, so each owner of such a change keeps
// what it saved in a global of its own and registers a function here that
// puts it back.
#pragma once

#include <atomic>

namespace talvenik::platform {

// Registers restore to run when a fatal signal arrives, before the signal
// is raised again with its default action. restore must be
// async-signal-safe and may run more than once. The first call installs the
// handlers, for every signal that ends the process by default and still has
// its default action (a signal the door handles itself, or that is ignored,
// is left alone). At most a few functions; registering one twice adds it
// once.
void addFatalSignalRestore(void (*restore)());

// What a fatal signal puts back on descriptors, as found: a fixed table of
// (descriptor, saved value) slots, to live in a global (a signal handler can
// reach nothing else), constinit so that it is there before any code runs.
// Nothing allocates; the handler reads only slots that normal code has
// finished writing, told by a lock-free atomic state, so a signal that
// comes while a slot is filled or freed finds it whole or skips it.
template <typename Value, int kSlots = 8>
class FatalSignalRestoreTable {
 public:
  // Keeps value for fd in a free slot, then registers restoreAll (a function
  // that calls this table's restore) with addFatalSignalRestore. Returns the
  // slot, or -1 when every slot is taken.
  int keep(int fd, const Value& value, void (*restoreAll)()) {
    for (int slot = 0; slot < kSlots; ++slot) {
      Slot& s = slots_[slot];
      int expected = kFree;
      if (!s.state.compare_exchange_strong(expected, kFilling, std::memory_order_acquire)) continue;
      s.fd = fd;
      s.value = value;
      s.state.store(kKept, std::memory_order_release);
      addFatalSignalRestore(restoreAll);
      return slot;
    }
    return -1;
  }

  // Forgets what keep put in the slot; -1 is no slot.
  void forget(int slot) {
    if (slot >= 0 && slot < kSlots) slots_[slot].state.store(kFree, std::memory_order_release);
  }

  // Calls put(fd, value) for every kept slot. Async-signal-safe when put is.
  template <typename Put>
  void restore(Put put) const {
    for (const Slot& s : slots_) {
      if (s.state.load(std::memory_order_acquire) == kKept) put(s.fd, s.value);
    }
  }

 private:
  enum State : int { kFree, kFilling, kKept };
  struct Slot {
    std::atomic<int> state{kFree};
    int fd = -1;
    Value value{};
  };
  static_assert(std::atomic<int>::is_always_lock_free, "a signal handler needs lock-free state");

  Slot slots_[kSlots];
};

}  // namespace talvenik::platform
