// The caller's terminal as a viewer of the door's screen during terminal
// play: frames go out as the renderer's differences, and only the newest. A
// frame presented while the line is still taking the bytes of an earlier one
// is not queued: once the line has taken those, the difference between what
// the terminal then shows and the newest frame goes out, and the frames in
// between are dropped. So a key's effect is never behind a backlog, however
// slow the line: at most the bytes of one difference are ahead of it.
//
// Nothing here waits on its own except the calls that say so; present and
// pump hand the line what it takes at once (SerialDriver::sendWithoutWaiting).
// The door keeps the bytes moving by pumping in its waits and sleeps.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "serial/port_driver.h"
#include "terminal_play/terminal_render.h"

namespace talvenik::terminal_play {

class TerminalOutput {
 public:
  // bitsPerSecond: the caller's line speed as the board gave it, or 0. A
  // pty, a socket or a modem with a buffer takes bytes faster than they
  // reach the caller; with a speed, bytes count as under way until the line
  // could have carried them (10 bits a byte), so frames are dropped against
  // the caller's real backlog, not only the driver's.
  TerminalOutput(serial::SerialDriver& serial, platform::Platform& platform, Charset charset,
                 int32_t bitsPerSecond = 0);

  // Starts play on a terminal whose screen is unknown: the cursor is hidden
  // and the first frame clears the screen.
  void begin();

  // The terminal's size, as the query or a later report of the line gives
  // it (80 x 25 until told; a smaller size counts as 80 x 25): the door's
  // screen stays at its top left, and the screen is drawn again whole as
  // by repaint(), whose clear cleans the rest of the window.
  void resize(int rows, int columns);

  // The newest frame (4000 bytes of video memory); sends what the line takes
  // now.
  void present(const uint8_t* frame);

  // Draws the whole screen again, from nothing known of the terminal (its
  // cells, cursor and colours: it was resized or garbled): once the bytes
  // under way are out, the cursor is hidden again and the newest frame goes
  // whole from a clear. Nothing before the first present.
  void repaint();

  // While held, frames presented are kept but none goes out: for screens
  // that a slow line would only make the caller wait for. Released, the
  // newest goes as usual; end() releases too.
  void hold(bool held);

  // Hands the line what it takes now; once the bytes under way are all
  // taken and the newest frame differs from what the terminal then shows,
  // its difference goes under way.
  void pump();

  // True while bytes are under way (taken by the line less than their time
  // on the wire ago) or the newest frame has not gone out (and is not held).
  bool busy() const;

  // Sleeps for the duration while keeping the bytes moving: the animations'
  // pauses. Received bytes go into the driver's buffer.
  void sleepFor(platform::Micros duration);

  // One pass of a waiting loop: while busy, waits for the transmitter (or
  // input, or the carrier's loss) and at most a tick, so that a loop that
  // also reads the keyboard sees a key within a tick; otherwise the driver's
  // waitForInput. Pumps after the wait.
  void waitForInput(platform::Micros deadline, serial::SerialDriver::Keys keys);

  // Pumps until nothing is under way and the newest frame is out, the
  // carrier is gone or the deadline passes. True when all went out.
  bool flush(platform::Micros deadline);

  // Ends play: flushes, then colours reset and the cursor shown again
  // (sent with sendText). The terminal's screen stays known for a later
  // begin() to forget.
  void end(platform::Micros deadline);

  // Whether the line carries a slide's steps as the door draws them (a
  // tile's step, up to about 300 bytes, within its tick of 55 ms): unpaced
  // or at kAnimationBitsPerSecond and up. On a slower line a step's bytes
  // would hold back the slide's last picture, so the door draws a slide at
  // once and that picture is the first to go out.
  static constexpr int32_t kAnimationBitsPerSecond = 57600;
  static bool carriesAnimations(int32_t bitsPerSecond) {
    return bitsPerSecond == 0 || bitsPerSecond >= kAnimationBitsPerSecond;
  }
  bool carriesAnimations() const { return carriesAnimations(bitsPerSecond_); }

  // What the terminal shows once the bytes under way are taken.
  const ShownTerminal& shown() const { return shown_; }
  Charset charset() const { return charset_; }

  // Frames presented, and frames whose difference went out (the others were
  // dropped or showed no change).
  int framesPresented() const { return presented_; }
  int framesSent() const { return sent_; }

 private:
  serial::SerialDriver& serial_;
  platform::Platform& platform_;
  Charset charset_;
  // The terminal's size (resize), and what it shows as far as the door knows.
  int rows_ = platform::kScreenRows;
  int columns_ = platform::kScreenColumns;
  ShownTerminal shown_;
  // A terminal of this size whose screen, cursor and colours are unknown.
  ShownTerminal unknownTerminal() const;
  std::array<uint8_t, platform::kVideoBytes> newest_{};
  bool newestPending_ = false;   // the newest frame has not been rendered
  bool repaintPending_ = false;  // the next frame goes whole
  bool held_ = false;
  std::string underWay_;  // bytes the line has not taken yet
  size_t taken_ = 0;
  int presented_ = 0;
  // When the bytes taken so far have crossed a line of bitsPerSecond_.
  int32_t bitsPerSecond_ = 0;
  platform::Micros onWireUntil_ = 0;
  // The time until the line is free of what it took; 0 when it is.
  platform::Micros onWire() const;
  // Waits for the transmitter, or for the line's time, up to deadline.
  void waitOnLine(platform::Micros deadline);
  int sent_ = 0;
};

}  // namespace talvenik::terminal_play
