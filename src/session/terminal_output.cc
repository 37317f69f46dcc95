/*
 * Sends the door's screen to the caller's terminal at the pace the line can carry. One run of
 * bytes is under way at a time and one frame waits behind it; a newer frame replaces the waiting
 * one, so a slow line skips frames instead of falling behind. Everything moves through pump, which
 * the other methods call before and after they wait.
 */
#include "session/terminal_output.h"

#include <algorithm>
#include <cstring>

namespace talvenik::session {

TerminalOutput::TerminalOutput(serial::SerialDriver& serial, platform::Platform& platform,
                               Charset charset, int32_t bitsPerSecond)
    : serial_(serial), platform_(platform), charset_(charset), bitsPerSecond_(bitsPerSecond) {}

platform::Micros TerminalOutput::onWire() const {
  return std::max<platform::Micros>(0, onWireUntil_ - platform_.now());
}

void TerminalOutput::begin() {
  shown_ = ShownTerminal{.rows = shown_.rows, .columns = shown_.columns};
  underWay_ = kPlayStartBytes;
  taken_ = 0;
  pump();
}

void TerminalOutput::resize(int rows, int columns) {
  shown_.rows = rows;
  shown_.columns = columns;
  redraw();
}

// Bytes already under way still finish first; the full frame follows them.
void TerminalOutput::redraw() {
  // Nothing of the terminal is known: its cells, cursor and colours.
  shown_ = ShownTerminal{.rows = shown_.rows, .columns = shown_.columns};
  // The newest frame goes again, once one has been presented.
  newestPending_ = presented_ > 0;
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
      if (bitsPerSecond_ > 0 && n > 0) {
        const platform::Micros now = platform_.now();
        // A byte takes ten bits with its start and stop bits, so 240 bytes at 2400 take one
        // second, counted from when the earlier bytes are through.
        onWireUntil_ = std::max(onWireUntil_, now) +
                       static_cast<platform::Micros>(n) * 10 * 1'000'000 / bitsPerSecond_;
      }
      // The driver is full: the next pump goes on from taken_.
      if (taken_ < underWay_.size()) return;
    }
    if (!newestPending_ || onWire() > 0) return;
    // The line has taken everything before: the newest frame goes next.
    newestPending_ = false;
    // Rendered only now, so that it holds the latest frame's changes.
    underWay_ = renderFrame(shown_, newest_.data(), charset_);
    taken_ = 0;
    if (underWay_.empty()) return;
    ++sent_;
  }
}

bool TerminalOutput::busy() const {
  return taken_ < underWay_.size() || newestPending_ || onWire() > 0;
}

void TerminalOutput::waitOnLine(platform::Micros deadline) {
  if (taken_ < underWay_.size() || onWire() == 0) {
    serial_.waitForTransmitter(deadline);
  } else {
    platform_.sleepFor(std::min(deadline - platform_.now(), onWire()));
  }
}

// Time spent sending counts towards the duration.
void TerminalOutput::sleepFor(platform::Micros duration) {
  const platform::Micros end = platform_.now() + duration;
  flush(end);
  const platform::Micros left = end - platform_.now();
  if (left > 0) platform_.sleepFor(left);
}

void TerminalOutput::waitForInput(platform::Micros deadline, serial::SerialDriver::Keys keys) {
  pump();
  if (busy() && serial_.carrierPresent() && (taken_ < underWay_.size() || onWire() == 0)) {
    // At most one tick, so this can return early without input.
    serial_.waitForTransmitter(std::min(deadline, platform_.now() + platform::kTickMicros));
  } else if (busy() && serial_.carrierPresent()) {
    // Only the line's time is left: wait for it, or for input meanwhile.
    serial_.waitForInput(std::min(deadline, platform_.now() + onWire()), keys);
  } else {
    serial_.waitForInput(deadline, keys);
  }
  pump();
}

// True only once the paced time has run out too; a lost carrier ends the wait.
bool TerminalOutput::flush(platform::Micros deadline) {
  pump();
  while (busy() && platform_.now() < deadline && serial_.carrierPresent()) {
    waitOnLine(deadline);
    pump();
  }
  return !busy();
}

void TerminalOutput::end(platform::Micros deadline) {
  // Comes first because sendText bypasses underWay_.
  flush(deadline);
  serial_.sendText(kPlayEndBytes);
  shown_.pen = 0x07;
}

}  // namespace talvenik::session
