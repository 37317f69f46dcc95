/*
 * Keeps one frame slot, newest_, and one string of bytes under way, underWay_, and renders the
 * first into the second only when the line is free. present() and repaint() mark the slot as
 * pending; pump() hands over what is left of underWay_, then renders the difference between shown_
 * and newest_. The waiting calls alternate pump() with a wait. shown_ runs ahead of the terminal,
 * so rendered bytes must all be taken before the next difference is made.
 */
#include "terminal_play/terminal_output.h"

#include <algorithm>
#include <cstring>

namespace talvenik::terminal_play {

TerminalOutput::TerminalOutput(serial::SerialDriver& serial, platform::Platform& platform,
                               Charset charset, int32_t bitsPerSecond)
    : serial_(serial), platform_(platform), charset_(charset), bitsPerSecond_(bitsPerSecond) {}

platform::Micros TerminalOutput::onWire() const {
  return std::max<platform::Micros>(0, onWireUntil_ - platform_.now());
}

void TerminalOutput::begin() {
  shown_ = unknownTerminal();
  underWay_ = kPlayStartBytes;
  taken_ = 0;
  pump();
}

void TerminalOutput::resize(int rows, int columns) {
  rows_ = std::max(rows, platform::kScreenRows);
  columns_ = std::max(columns, platform::kScreenColumns);
  // Before play starts, begin() takes the size.
  if (presented_ == 0) shown_ = unknownTerminal();
  repaint();
}

ShownTerminal TerminalOutput::unknownTerminal() const {
  return ShownTerminal{.rows = rows_, .columns = columns_};
}

void TerminalOutput::present(const uint8_t* frame) {
  std::memcpy(newest_.data(), frame, newest_.size());
  newestPending_ = true;
  ++presented_;
  pump();
}

void TerminalOutput::repaint() {
  if (presented_ == 0) return;
  repaintPending_ = true;
  // Set even when the newest frame is already out, since pump() renders nothing without it.
  newestPending_ = true;
  pump();
}

void TerminalOutput::hold(bool held) {
  held_ = held;
  pump();
}

void TerminalOutput::pump() {
  for (;;) {
    if (taken_ < underWay_.size()) {
      const size_t n = serial_.sendWithoutWaiting(std::string_view(underWay_).substr(taken_));
      taken_ += n;
      if (bitsPerSecond_ > 0 && n > 0) {
        const platform::Micros now = platform_.now();
        // Adds 10 bits a byte to the later of now and the end of the backlog: 96 bytes at 9600 bps
        // add 100,000 microseconds, and another 96 taken at the same moment end at 200,000.
        onWireUntil_ = std::max(onWireUntil_, now) +
                       static_cast<platform::Micros>(n) * 10 * 1'000'000 / bitsPerSecond_;
      }
      if (taken_ < underWay_.size()) return;
    }
    if (!newestPending_ || held_ || onWire() > 0) return;
    // The line has taken everything before: the newest frame goes next.
    newestPending_ = false;
    // A repaint may only forget the screen here, with no sequence half sent.
    std::string start;
    if (repaintPending_) {
      repaintPending_ = false;
      shown_ = unknownTerminal();
      start = kPlayStartBytes;
    }
    underWay_ = start + renderFrame(shown_, newest_.data(), charset_);
    taken_ = 0;
    // An unchanged frame renders to no bytes and is not counted as sent; otherwise the loop goes
    // round to offer the new bytes at once.
    if (underWay_.empty()) return;
    ++sent_;
  }
}

bool TerminalOutput::busy() const {
  return taken_ < underWay_.size() || (newestPending_ && !held_) || onWire() > 0;
}

void TerminalOutput::waitOnLine(platform::Micros deadline) {
  if (taken_ < underWay_.size() || onWire() == 0) {
    serial_.waitForTransmitter(deadline);
  } else {
    platform_.sleepFor(std::min(deadline - platform_.now(), onWire()));
  }
}

void TerminalOutput::sleepFor(platform::Micros duration) {
  const platform::Micros end = platform_.now() + duration;
  flush(end);
  const platform::Micros left = end - platform_.now();
  // flush() returns early once all is out or the carrier is gone; the rest of the pause is slept
  // here.
  if (left > 0) platform_.sleepFor(left);
}

void TerminalOutput::waitForInput(platform::Micros deadline, serial::SerialDriver::Keys keys) {
  pump();
  if (busy() && serial_.carrierPresent() && (taken_ < underWay_.size() || onWire() == 0)) {
    serial_.waitForTransmitter(std::min(deadline, platform_.now() + platform::kTickMicros));
  } else if (busy() && serial_.carrierPresent()) {
    // Only the line's time is left: wait for it, or for input meanwhile.
    serial_.waitForInput(std::min(deadline, platform_.now() + onWire()), keys);
  } else {
    serial_.waitForInput(deadline, keys);
  }
  pump();
}

bool TerminalOutput::flush(platform::Micros deadline) {
  pump();
  while (busy() && platform_.now() < deadline && serial_.carrierPresent()) {
    waitOnLine(deadline);
    pump();
  }
  return !busy();
}

void TerminalOutput::end(platform::Micros deadline) {
  // Released first, because busy() leaves out a held frame and flush() could end without sending
  // it.
  held_ = false;
  flush(deadline);
  serial_.sendText(kPlayEndBytes);
  // kPlayEndBytes resets the colours, so the known pen is set to match.
  shown_.pen = 0x07;
}

}  // namespace talvenik::terminal_play
