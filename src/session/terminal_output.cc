#include "session/terminal_output.h"

#include <algorithm>
#include <cstring>

namespace talvenik::session {

TerminalOutput::TerminalOutput(serial::SerialDriver& serial, platform::Platform& platform,
                               Charset charset)
    : serial_(serial), platform_(platform), charset_(charset) {}

void TerminalOutput::begin() {
  shown_ = ShownTerminal{};
  underWay_ = kPlayStartBytes;
  taken_ = 0;
  pump();
}

void TerminalOutput::present(const uint8_t* frame) {
  std::memcpy(newest_.data(), frame, newest_.size());
  newestPending_ = true;
  ++presented_;
  pump();
}

void TerminalOutput::pump() {
  for (;;) {
    if (taken_ < underWay_.size()) {
      const size_t n = serial_.sendWithoutWaiting(std::string_view(underWay_).substr(taken_));
      taken_ += n;
      if (taken_ < underWay_.size()) return;
    }
    if (!newestPending_) return;
    // The line has taken everything before: the newest frame goes next.
    newestPending_ = false;
    underWay_ = renderFrame(shown_, newest_.data(), charset_);
    taken_ = 0;
    if (underWay_.empty()) return;
    ++sent_;
  }
}

bool TerminalOutput::busy() const { return taken_ < underWay_.size() || newestPending_; }

void TerminalOutput::sleepFor(platform::Micros duration) {
  const platform::Micros end = platform_.now() + duration;
  pump();
  while (busy() && platform_.now() < end && serial_.carrierPresent()) {
    serial_.waitForTransmitter(end);
    pump();
  }
  const platform::Micros left = end - platform_.now();
  if (left > 0) platform_.sleepFor(left);
}

void TerminalOutput::waitForInput(platform::Micros deadline, serial::SerialDriver::Keys keys) {
  pump();
  if (busy() && serial_.carrierPresent()) {
    serial_.waitForTransmitter(std::min(deadline, platform_.now() + platform::kTickMicros));
  } else {
    serial_.waitForInput(deadline, keys);
  }
  pump();
}

bool TerminalOutput::flush(platform::Micros deadline) {
  pump();
  while (busy() && platform_.now() < deadline && serial_.carrierPresent()) {
    serial_.waitForTransmitter(deadline);
    pump();
  }
  return !busy();
}

void TerminalOutput::end(platform::Micros deadline) {
  flush(deadline);
  serial_.sendText(kPlayEndBytes);
  shown_.pen = 0x07;
}

}  // namespace talvenik::session
