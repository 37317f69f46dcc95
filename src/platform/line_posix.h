// Pieces the host's line backends share: a line over POSIX descriptors and
// the openers of each kind of host line. Only the host's line files include
// this; everything else opens lines through openHostLine().
#pragma once

#include <memory>
#include <string>

#include "platform/line.h"
#include "platform/line_name.h"
#include "platform/platform.h"

namespace talvenik::platform {

// True once the process has received SIGTERM, SIGINT or a SIGHUP that is
// the caller's since the handlers were installed: the caller hung up, or
// the door was told to end. Async-signal-safe to set, never cleared.
bool hangupSignalled();

// Installs the door's signal handling once per process: SIGHUP, SIGTERM and
// SIGINT set the flag above (and interrupt the platform's waits), SIGPIPE is
// ignored so that a write to a vanished far end fails with EPIPE instead of
// ending the door. Every line does this when it opens; the door itself
// before its session, local or remote.
void installLineSignals();

// Names fd as the sysop's own terminal while the caller is on another line.
// A SIGHUP that comes when such a terminal has hung up is that terminal's
// (the kernel hangs a terminal up before it signals), and so are those of
// the next few seconds (the shell that ran the door passes the hang-up on):
// they leave hangupSignalled() false and set sysopTerminalHungUp(). A
// SIGHUP after that is the caller's. At most four descriptors.
void watchSysopTerminal(int fd);
bool sysopTerminalHungUp();

// A line over one descriptor for input and one for output (the same one for
// a socket or device; 0 and 1 for stdio), both made non-blocking while the
// line is open. The carrier is the far end's presence: end of file, a
// hang-up or an I/O error lose it for good, and so does SIGHUP. No modem
// lines: CTS is always true, RTS is only recorded. No line settings.
class DescriptorLine : public Line {
 public:
  // owned: the line closes the descriptors when it is destroyed; otherwise it
  // only puts their file status flags back as it found them, on a fatal
  // signal too.
  DescriptorLine(int in, int out, bool owned);
  ~DescriptorLine() override;

  DescriptorLine(const DescriptorLine&) = delete;
  DescriptorLine& operator=(const DescriptorLine&) = delete;

  size_t receive(uint8_t* buffer, size_t max) override;
  bool transmitReady() override;
  bool transmit(uint8_t byte) override;
  bool takesRuns() const override { return true; }
  bool hasWire() const override { return false; }
  size_t transmitRun(const uint8_t* data, size_t n) override;
  bool carrierPresent() override;
  bool clearToSend() override { return true; }
  void setRequestToSend(bool on) override { requestToSend_ = on; }
  bool requestToSend() const override { return requestToSend_; }
  bool applySettings(const LineSettings&) override { return true; }
  std::optional<LineSettings> currentSettings() override { return std::nullopt; }
  int waitDescriptor() const override { return in_; }

 protected:
  int in() const { return in_; }
  // A terminal in non-canonical mode reads 0 bytes when nothing is there;
  // anything else reading 0 bytes has reached end of file.
  void setZeroReadIsEndOfFile(bool value) { zeroReadIsEndOfFile_ = value; }
  // The far end is still there: no end of file, hang-up or I/O error seen,
  // no SIGHUP.
  bool farEndPresent();

 private:
  int in_;
  int out_;
  bool owned_;
  bool inIsSocket_ = false;
  bool outIsSocket_ = false;
  int savedInFlags_ = -1;
  int savedOutFlags_ = -1;
  // Where a fatal signal finds the saved flags (descriptors not owned only).
  int inFlagsSlot_ = -1;
  int outFlagsSlot_ = -1;
  bool zeroReadIsEndOfFile_ = true;
  bool present_ = true;
  bool requestToSend_ = true;
};

// A terminal device by path. Fails with kNoDevice (missing),
// kPermissionDenied (not the door's user's to open), kInUse (busy) or
// kNotALine (not a terminal).
//
// While open the terminal is raw (no echo, no line editing, no character
// translation, no kernel flow control, CLOCAL on, HUPCL off) and keeps the
// speed and data format it had until applySettings(); DTR and RTS are
// raised. Where the device has modem lines, CTS is read, RTS driven and DCD
// is the carrier; a device without them (a pty) falls back to the far end's
// presence. A pty always carries 8 bits without parity, so there
// applySettings() sets speed and stop bits and accepts any data format.
// Closing puts back the termios, DTR and RTS and the file status flags as
// found; DTR is never dropped by the line itself.
std::unique_ptr<Line> openTerminalLine(const std::string& path, LineOpenError* error);

// A terminal already open as in (and out, which may be the same); the
// descriptors stay open after the line, their flags and the terminal's
// settings put back as found.
std::unique_ptr<Line> adoptTerminalLine(int in, int out);

// Standard input and output (a board that hands the caller over on stdio).
std::unique_ptr<Line> openStdioLine(LineOpenError* error);

// An inherited descriptor, left open after the line. kNoDevice when it is
// not open, kNotALine when it is a plain file.
std::unique_ptr<Line> openInheritedLine(int fd, LineOpenError* error);

// A TCP connection the door makes. Waits at most kConnectMicros for the far
// end to accept; kRefused when an address refused it, kNoAnswer when none
// answered.
std::unique_ptr<Line> openTcpLine(const std::string& host, const std::string& port,
                                  LineOpenError* error);
inline constexpr Micros kConnectMicros = 5'000'000;

// The termios control flags (size, parity, stop bits) of a data format, and
// the format (baud left 0) that control flags describe.
unsigned termiosFormatFlags(const LineSettings& settings);
LineSettings formatOfTermiosFlags(unsigned flags);

// The same line, speaking telnet on it (see line_telnet.cc): as the door,
// or as the caller's terminal that called the board.
std::unique_ptr<Line> wrapTelnet(std::unique_ptr<Line> line, TelnetSide side = TelnetSide::kDoor);

}  // namespace talvenik::platform
