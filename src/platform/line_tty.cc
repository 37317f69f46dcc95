// A terminal device as the caller's line. Settings go through the kernel's
// termios2 interface, which carries any speed (the door computes speeds such
// as 14400 that have no classic B constant) and reads back exactly what the
// device holds, so a restore puts back precisely what was found.
#include <asm/termbits.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "platform/fatal_signals_posix.h"
#include "platform/line_posix.h"

namespace talvenik::platform {

unsigned termiosFormatFlags(const LineSettings& s) {
  constexpr unsigned kSizes[] = {CS5, CS6, CS7, CS8};
  unsigned flags = kSizes[std::clamp(s.dataBits, 5, 8) - 5];
  if (s.parity != 'N') flags |= PARENB;
  if (s.parity == 'O') flags |= PARODD;
  if (s.stopBits == 2) flags |= CSTOPB;
  return flags;
}

LineSettings formatOfTermiosFlags(unsigned flags) {
  LineSettings s;
  switch (flags & CSIZE) {
    case CS5:
      s.dataBits = 5;
      break;
    case CS6:
      s.dataBits = 6;
      break;
    case CS7:
      s.dataBits = 7;
      break;
    default:
      s.dataBits = 8;
      break;
  }
  s.parity = !(flags & PARENB) ? 'N' : (flags & PARODD) ? 'O' : 'E';
  s.stopBits = (flags & CSTOPB) ? 2 : 1;
  return s;
}

namespace {

struct Speed {
  int32_t baud;
  unsigned code;
};

constexpr Speed kSpeeds[] = {
    {50, B50},         {75, B75},         {110, B110},        {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},        {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},      {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400},  {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}};

unsigned codeOf(int32_t baud) {
  for (const Speed& s : kSpeeds) {
    if (s.baud == baud) return s.code;
  }
  return BOTHER;
}

int32_t baudOf(const termios2& t) {
  const unsigned code = t.c_cflag & CBAUD;
  if (code == BOTHER || t.c_ospeed != 0) return static_cast<int32_t>(t.c_ospeed);
  for (const Speed& s : kSpeeds) {
    if (s.code == code) return s.baud;
  }
  return 0;
}

// Terminal settings as found, for a fatal signal to put back: a board's
// terminal left raw shows its caller no echo and no line editing.
constinit FatalSignalRestoreTable<termios2> savedSettings;

extern "C" void restoreSettingsNow() {
  savedSettings.restore([](int fd, const termios2& settings) { ioctl(fd, TCSETS2, &settings); });
}

class TerminalLine : public DescriptorLine {
 public:
  TerminalLine(int in, int out, bool owned) : DescriptorLine(in, out, owned), fd_(in) {
    setZeroReadIsEndOfFile(false);
    haveSaved_ = ioctl(fd_, TCGETS2, &saved_) == 0;
    if (haveSaved_) {
      settingsSlot_ = savedSettings.keep(fd_, saved_, restoreSettingsNow);
      termios2 raw = saved_;
      raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                       IXANY | INPCK);
      raw.c_oflag &= ~OPOST;
      raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
      // CLOCAL: the driver reads DCD itself, and a dropped carrier must not
      // turn the device into a hung-up one under the door. No HUPCL, no
      // kernel flow control: the driver does RTS/CTS and XON/XOFF itself.
      raw.c_cflag |= CREAD | CLOCAL;
      raw.c_cflag &= ~(HUPCL | CRTSCTS);
      raw.c_cc[VMIN] = 0;
      raw.c_cc[VTIME] = 0;
      ioctl(fd_, TCSETS2, &raw);
    }
    // A pty has no modem lines; its carrier is then the far end's presence.
    modemLines_ = ioctl(fd_, TIOCMGET, &savedModem_) == 0;
    if (modemLines_) {
      const int on = TIOCM_DTR | TIOCM_RTS;
      ioctl(fd_, TIOCMBIS, &on);
    }
  }

  ~TerminalLine() override {
    if (modemLines_) {
      int now = 0;
      if (ioctl(fd_, TIOCMGET, &now) == 0) {
        const int mask = TIOCM_DTR | TIOCM_RTS;
        now = (now & ~mask) | (savedModem_ & mask);
        ioctl(fd_, TIOCMSET, &now);
      }
    }
    if (haveSaved_) ioctl(fd_, TCSETS2, &saved_);
    savedSettings.forget(settingsSlot_);
  }

  bool carrierPresent() override {
    if (!farEndPresent()) return false;
    if (!modemLines_) return true;
    int lines = 0;
    if (ioctl(fd_, TIOCMGET, &lines) != 0) return false;
    return (lines & TIOCM_CD) != 0;
  }

  bool clearToSend() override {
    if (!modemLines_) return true;
    int lines = 0;
    return ioctl(fd_, TIOCMGET, &lines) == 0 && (lines & TIOCM_CTS) != 0;
  }

  void setRequestToSend(bool on) override {
    requestToSend_ = on;
    if (!modemLines_) return;
    int lines = 0;
    if (ioctl(fd_, TIOCMGET, &lines) != 0) return;
    lines = on ? lines | TIOCM_RTS : lines & ~TIOCM_RTS;
    ioctl(fd_, TIOCMSET, &lines);
  }

  bool requestToSend() const override { return requestToSend_; }

  // A device with modem lines is a real wire: CTS is looked at before every
  // byte.
  bool takesRuns() const override { return !modemLines_; }
  bool hasWire() const override { return modemLines_; }

  bool applySettings(const LineSettings& s) override {
    if (s.baud <= 0 || s.dataBits < 5 || s.dataBits > 8 || s.stopBits < 1 || s.stopBits > 2 ||
        (s.parity != 'N' && s.parity != 'E' && s.parity != 'O')) {
      return false;
    }
    termios2 t{};
    if (ioctl(fd_, TCGETS2, &t) != 0) return false;
    t.c_cflag &= ~(CBAUD | CIBAUD | CSIZE | PARENB | PARODD | CSTOPB);
    t.c_cflag |= codeOf(s.baud);
    t.c_ispeed = t.c_ospeed = static_cast<speed_t>(s.baud);
    t.c_cflag |= termiosFormatFlags(s);
    if (ioctl(fd_, TCSETS2, &t) != 0) return false;

    std::optional<LineSettings> now = currentSettings();
    if (!now) return false;
    // A device may round a speed of its own choosing to the nearest one its
    // clock divides to; within 2 % the far end still reads every byte.
    const bool speedHolds = std::abs(now->baud - s.baud) * 50 <= s.baud;
    // The kernel's pty always carries 8 bits without parity whatever it is
    // told; with no wire there is no format to keep, and the door works on.
    const bool formatHolds =
        !modemLines_ || (now->parity == s.parity && now->dataBits == s.dataBits);
    return speedHolds && formatHolds && now->stopBits == s.stopBits;
  }

  std::optional<LineSettings> currentSettings() override {
    termios2 t{};
    if (ioctl(fd_, TCGETS2, &t) != 0) return std::nullopt;
    LineSettings s = formatOfTermiosFlags(static_cast<unsigned>(t.c_cflag));
    s.baud = baudOf(t);
    return s;
  }

 private:
  int fd_;
  bool haveSaved_ = false;
  termios2 saved_{};
  int settingsSlot_ = -1;  // where a fatal signal finds saved_
  bool modemLines_ = false;
  int savedModem_ = 0;
  bool requestToSend_ = true;
};

}  // namespace

std::unique_ptr<Line> openTerminalLine(const std::string& path, LineOpenError* error) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (error) {
      *error = (errno == EBUSY || errno == ETXTBSY)  ? LineOpenError::kInUse
               : (errno == EACCES || errno == EPERM) ? LineOpenError::kNoAccess
                                                     : LineOpenError::kNoDevice;
    }
    return nullptr;
  }
  if (!isatty(fd)) {
    close(fd);
    if (error) *error = LineOpenError::kNotALine;
    return nullptr;
  }
  if (error) *error = LineOpenError::kNone;
  return std::make_unique<TerminalLine>(fd, fd, /*owned=*/true);
}

std::unique_ptr<Line> adoptTerminalLine(int in, int out) {
  return std::make_unique<TerminalLine>(in, out, /*owned=*/false);
}

}  // namespace talvenik::platform
