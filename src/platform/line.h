// The caller's line as the host provides it: a terminal device, the door's
// standard input and output, an inherited descriptor or a TCP connection,
// optionally speaking telnet. The serial driver above owns the ring buffer,
// the flow control and the time-outs; a Line only moves bytes without ever
// blocking and reports the modem lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace talvenik::platform {

// Speed and data format of a line, as an open string names them.
struct LineSettings {
  int32_t baud = 0;
  char parity = 'N';  // 'N', 'E' or 'O'
  int dataBits = 8;   // 5..8
  int stopBits = 1;   // 1 or 2
  bool operator==(const LineSettings&) const = default;
};

// The size of the caller's window in character cells.
struct WindowSize {
  int columns = 0;
  int rows = 0;
  bool operator==(const WindowSize&) const = default;
};

class Line {
 public:
  // Closing restores the device as it was found (line settings, DTR and
  // RTS) and never hangs the caller up.
  virtual ~Line() = default;

  // Moves up to max bytes that the host has delivered into buffer, without
  // waiting. Returns the count; 0 when nothing is there. Telnet commands
  // never reach the caller of this.
  virtual size_t receive(uint8_t* buffer, size_t max) = 0;

  // True when one byte can be written now without blocking (the transmitter
  // is empty).
  virtual bool transmitReady() = 0;

  // Writes one byte; call only when transmitReady(). Returns false when the
  // byte could not be written (the far end is gone).
  virtual bool transmit(uint8_t byte) = 0;

  // True when the line may take a run of bytes at once: a line without a
  // wire of its own (a pty, a socket, stdio), where nothing is gained by
  // pacing bytes one by one and much is lost by waking the far end for each.
  virtual bool takesRuns() const { return false; }

  // False for a line without a wire of its own (a pty, a socket, stdio,
  // telnet over one of these): RTS and CTS reach nobody there, and the far
  // end is paused by the host's own flow control once the door stops
  // reading.
  virtual bool hasWire() const { return true; }

  // Writes up to n bytes without blocking and returns how many the line
  // took: all of them when the far end is gone (they go nowhere), 0 when it
  // cannot take one now. Only for lines that takesRuns().
  virtual size_t transmitRun(const uint8_t* data, size_t n) {
    size_t taken = 0;
    while (taken < n && transmitReady()) {
      transmit(data[taken]);
      ++taken;
    }
    return taken;
  }

  // The carrier: DCD on a terminal device; on a pty, socket or stdio line,
  // the far end's presence (end of file, hang-up or an I/O error lose it, and
  // so does SIGHUP).
  virtual bool carrierPresent() = 0;

  // CTS from the far end; true on a line that has no modem lines.
  virtual bool clearToSend() = 0;

  // Drives RTS. On a line without modem lines this only records the level.
  // On a line without a wire (see hasWire) the level still counts: while
  // RTS is low the platform's waits do not wake for the line's input, only
  // for its loss, so that input held back in the host (see
  // serial/port_driver.h) does not end every wait at once.
  virtual void setRequestToSend(bool on) = 0;
  virtual bool requestToSend() const = 0;

  // Applies speed and data format. Returns false when the device refuses
  // them; lines that have no such settings accept and ignore them.
  virtual bool applySettings(const LineSettings& settings) = 0;

  // The settings the device has now, if it has any.
  virtual std::optional<LineSettings> currentSettings() = 0;

  // The caller's window size as the far end last reported it (a telnet
  // window-size report); nothing on a line that carries no such report.
  virtual std::optional<WindowSize> windowSize() const { return std::nullopt; }

  // Descriptor the host waits on for input, or -1 (simulated lines).
  virtual int waitDescriptor() const { return -1; }

  // Why the line counts as lost although its far end may still be there (a
  // telnet far end flooding the door with negotiations), in a few words for
  // the error log; empty while the line is there and after a hang-up.
  virtual std::string lossReason() const { return {}; }
};

}  // namespace talvenik::platform
