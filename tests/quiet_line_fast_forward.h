// A host platform whose clock leaps ahead over a long wait in which nothing
// arrives for a second: the door's own time-outs on a quiet line (requests
// nobody answers) pass in a second each instead of their full length, while
// the program on the far side keeps real time.
#pragma once

#include "platform/platform_wrapper.h"

namespace talvenik::tests {

class QuietLineFastForward : public platform::PlatformWrapper {
 public:
  // How long a wait stays on the host clock before it leaps to its deadline.
  static constexpr platform::Micros kQuiet = 1'000'000;

  using PlatformWrapper::PlatformWrapper;

  // Off by default: every call is the host's.
  void enable() { enabled_ = true; }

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
    const platform::Micros quietEnd = base().now() + kQuiet;
    if (!enabled_ || hostDeadline <= quietEnd) {
      hostWait(hostDeadline);
      return;
    }
    hostWait(quietEnd);
    // Still quiet after a second: the rest of the wait passes at once. A
    // byte that came just then is still in the driver's buffer, and every
    // loop of the door looks there before its time-out.
    if (const platform::Micros host = base().now(); host >= quietEnd)
      skipped_ += hostDeadline - host;
  }

  bool enabled_ = false;
  platform::Micros skipped_ = 0;
};

}  // namespace talvenik::tests
