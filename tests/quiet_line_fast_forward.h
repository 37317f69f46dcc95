// A host platform whose clock leaps ahead over waits that nothing the far
// side will still send can end: a long wait in which nothing arrives for a
// while (requests nobody answers, a purge of a line gone quiet), or every
// wait once the far side is known to be stuck. Those waits of the door then
// pass at once instead of their full length, while the program on the far
// side keeps real time.
#pragma once

#include <algorithm>
#include <atomic>

#include "platform/platform_wrapper.h"

namespace talvenik::tests {

class QuietLineFastForward : public platform::PlatformWrapper {
 public:
  // The quiet span of a far side that, once its bytes are all through,
  // sends nothing more until the door answers: well above the 150 ms a
  // damaging relay holds bytes back.
  static constexpr platform::Micros kQuietUntilAnswered = 500'000;

  using PlatformWrapper::PlatformWrapper;

  // Off by default: every call is the host's. Once enabled, a wait that
  // runs on past quiet of the line stays on the host clock only for quiet,
  // then leaps to its deadline; quiet must be longer than any gap after
  // which the far side could still send something.
  void enable(platform::Micros quiet) { quiet_ = quiet; }

  // From now on every wait leaps to its deadline at once: the far side can
  // send nothing more that would end one before its time-out. Safe to call
  // from another thread, before the bytes that tell of it reach the door.
  void leapEveryWait() { leapAll_ = true; }

  platform::Micros now() override { return base().now() + skipped_; }
  void wait(platform::Micros deadline) override {
    leap(deadline, [&](platform::Micros hostDeadline) { base().wait(hostDeadline); });
  }
  void waitForLine(platform::Micros deadline) override {
    leap(deadline, [&](platform::Micros hostDeadline) { base().waitForLine(hostDeadline); });
  }
  void waitWritable(platform::Line& line, platform::Micros deadline) override {
    base().waitWritable(line, deadline - skipped_);
  }

 private:
  template <typename HostWait>
  void leap(platform::Micros deadline, HostWait hostWait) {
    const platform::Micros hostDeadline = deadline - skipped_;
    if (leapAll_) {
      skipped_ += std::max<platform::Micros>(0, hostDeadline - base().now());
      return;
    }
    const platform::Micros quietEnd = base().now() + quiet_;
    if (quiet_ == 0 || hostDeadline <= quietEnd) {
      hostWait(hostDeadline);
      return;
    }
    hostWait(quietEnd);
    // Still quiet after the span: the rest of the wait passes at once. A
    // byte that came just then is still in the driver's buffer, and every
    // loop of the door looks there before its time-out.
    if (const platform::Micros host = base().now(); host >= quietEnd)
      skipped_ += hostDeadline - host;
  }

  platform::Micros quiet_ = 0;
  std::atomic<bool> leapAll_ = false;
  platform::Micros skipped_ = 0;
};

}  // namespace talvenik::tests
