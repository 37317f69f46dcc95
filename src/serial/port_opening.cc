/*
 * Turns an open string, or a base address with its IRQ, into an open serial record. A port number
 * leads through the address table to a base and an IRQ, the base to a device name from the
 * settings or the driver's told lines, and the name to a platform line. The driver claims the IRQ
 * first, then finds the device, opens the line and takes the buffer; speed and data format come
 * last, and only for an open string. A failure along that path goes through releaseCurrent, so a
 * half-made open does not keep its IRQ, line or buffer.
 */
#include "serial/port_opening.h"

#include <cstdio>
#include <new>

#include "serial/port_driver.h"

namespace talvenik::serial {

namespace {

constexpr int32_t kBaseClock = 115200;
// The receive buffer of a record opened by openPortAt, which has no open string to name a size.
constexpr int kAtBufferSize = 512;

char upper(char c) {
  const auto u = static_cast<unsigned char>(c);
  // Shifts every byte above 'Z', not just letters: '[' becomes ';'. Only 'a' to 'z' can land on a
  // capital, so comparing the result with a capital letter is still exact.
  return static_cast<char>(u > 'Z' ? u - 0x20 : u);
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const char u = upper(c);
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

// A number as the open string writes it: an optional minus, then decimal
// digits or &H and hexadecimal ones, up to the first other byte. It wraps
// in 32 bits instead of failing, so that every text gives a number and the
// range checks of the caller decide what is refused.
int32_t readNumber(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  // Unsigned, because overflow of a signed value would be undefined. 4294967297 wraps to 1, and
  // &HFFFFFFFF becomes -1 in the final cast.
  uint32_t value = 0;
  // The length test comes first so that a lone "&" at the end is not read past. Without an H the
  // '&' is simply not a digit, and the number is 0.
  if (i + 1 < text.size() && text[i] == '&' && upper(text[i + 1]) == 'H') {
    for (i += 2; i < text.size() && hexValue(text[i]) >= 0; ++i) {
      value = value * 16 + static_cast<uint32_t>(hexValue(text[i]));
    }
  } else {
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      value = value * 10 + static_cast<uint32_t>(text[i] - '0');
    }
  }
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

// Cuts an open string into fields, left to right.
class FieldCutter {
 public:
  // The fields returned are views into this text, so it has to outlive them; parseOpenString
  // copies the option word into a string for that reason.
  explicit FieldCutter(std::string_view text) : text_(text) {}

  bool atEnd() const { return position_ >= text_.size(); }

  // Gives the text up to the terminator, without its leading blanks but with trailing ones kept.
  // An exhausted text and a field with nothing in it both give an empty view, and callers treat
  // the two alike. When the terminator is missing the rest of the text is the field.
  std::string_view next(char terminator) {
    if (atEnd()) return {};
    while (position_ < text_.size() && isBlank(text_[position_])) ++position_;
    const size_t start = position_;
    size_t end = text_.find(terminator, start);
    if (end == std::string_view::npos) end = text_.size();
    // May end one past the size when no terminator was found, which is why atEnd compares with >=.
    position_ = end + 1;
    return text_.substr(start, end - start);
  }

 private:
  std::string_view text_;
  size_t position_ = 0;
};

// Keeps three cases apart: nothing when the variable is unset, an empty string when it is set but
// blank, otherwise the value unchanged, blanks included. portAddressWord depends on the difference
// between unset and blank.
std::optional<std::string> nonBlankSetting(platform::Platform& platform, const std::string& name) {
  std::optional<std::string> value = platform.environment(name);
  if (!value) return std::nullopt;
  for (char c : *value) {
    if (!isBlank(c)) return value;
  }
  return std::string();
}

std::string comSetting(int port) { return "TALVENIK_COM" + std::to_string(port); }

// The port part of an open string as written, for a message: "COM9:".
std::string portNameOf(std::string_view openString) {
  FieldCutter fields(openString);
  return std::string(fields.next(':')) + ":";
}

// What programming the line refused, in plain words.
std::string refusedSettings(const LineSettings& line) {
  if (line.baud < 2 || line.baud > kBaseClock) {
    return "speed " + std::to_string(line.baud) + " is not 2 to 115200";
  }
  return std::string("data format ") + line.parity + "," + std::to_string(line.dataBits) + "," +
         std::to_string(line.stopBits) + " is not one a serial line takes";
}

// The range has to match the speed check in programLine, since openPort uses this to pick out the
// speeds that programLine would refuse.
bool speedRuns(int32_t baud) { return baud >= 2 && baud <= kBaseClock; }

}  // namespace

// Checks only that the five required fields are present; their ranges are left to deviceOfPort,
// openPort and programLine. The result is written at the very end, so a failed parse leaves the
// caller's value as it was.
int parseOpenString(std::string_view text, OpenString* result) {
  OpenString open;
  FieldCutter fields(text);

  const std::string_view portPart = fields.next(':');
  if (portPart.empty()) return kSerialBadArgument;
  // The last character before the colon, less '0': "COM2" gives 2, "COMA" gives 17, which the
  // later range check refuses. Without a colon the whole text is the port part, and the missing
  // baud then fails the parse.
  open.line.port = portPart.back() - '0';

  const std::string_view baud = fields.next(',');
  if (baud.empty()) return kSerialBadArgument;
  open.line.baud = readNumber(baud);

  const std::string_view parity = fields.next(',');
  if (parity.empty()) return kSerialBadArgument;
  // The first letter decides, in either case, so "even" and "E" are the same.
  open.line.parity = upper(parity.front());

  const std::string_view dataBits = fields.next(',');
  if (dataBits.empty()) return kSerialBadArgument;
  open.line.dataBits = dataBits.front() - '0';

  const std::string_view stopBits = fields.next(',');
  if (stopBits.empty()) return kSerialBadArgument;
  open.line.stopBits = stopBits.front() - '0';

  while (!fields.atEnd()) {
    const std::string_view option = fields.next(',');
    // An empty option ends the list: in "COM1:19200,N,8,1,,RB2000" the buffer size is never read.
    if (option.empty()) break;
    // Tested before the general case because RTS also starts with R; the second letter tells them
    // apart. When options repeat, the last size and the last word win.
    if (option.size() >= 2 && upper(option[0]) == 'R' && upper(option[1]) == 'B') {
      if (option.size() == 2) return kSerialBadArgument;
      open.hasBufferSize = true;
      open.bufferSize = readNumber(option.substr(2));
    } else {
      open.optionWord = std::string(option);
    }
  }
  *result = open;
  return kSerialOk;
}

int bufferSizeFor(const OpenString& open) {
  // The size is cut to 16 signed bits before the minimum applies. RB40000 becomes -25536 and so
  // gets the minimum, RB67536 becomes 2000, and a missing RB counts as 0.
  const auto size = static_cast<int16_t>(open.hasBufferSize ? open.bufferSize : 0);
  return size < kMinimumBufferSize ? kMinimumBufferSize : size;
}

int flowControlFor(std::string_view optionWord) {
  if (optionWord.empty()) return kFlowNone;
  const char letter = upper(optionWord.front());
  if (letter == 'C' || letter == 'R') return kFlowHardware;
  if (letter == 'X') return kFlowSoftware;
  // An unknown word opens the port without flow control instead of failing; setFlowControl refuses
  // the same word with 5.
  return kFlowNone;
}

// An address word of 0 leaves ports 1 and 2 without an address, while ports 3 and 4 fall back to
// their usual bases. Ports 1 and 3 normally share IRQ 4, and 2 and 4 share IRQ 3, so claimIrq lets
// only one of each pair be open.
PortAddress portTableEntry(int port, int addressWord) {
  switch (port) {
    case 1:
      return {addressWord, addressWord == 0x2F8 ? 3 : 4};
    case 2:
      return {addressWord, 3};
    case 3:
      return {addressWord != 0 ? addressWord : 0x3E8, 4};
    default:
      return {addressWord != 0 ? addressWord : 0x2E8, 3};
  }
}

// REQUIRES: 1 <= port <= 4, as the port indexes the base table. A setting that is present but
// blank gives 0, the sign for no address; an unset one still gives the standard base.
int portAddressWord(platform::Platform& platform, int port) {
  std::optional<std::string> setting = nonBlankSetting(platform, comSetting(port));
  return setting && setting->empty() ? 0 : kStandardBase[port - 1];
}

std::optional<std::string> deviceAtBase(platform::Platform& platform, int base) {
  for (int n = 1; n <= 4; ++n) {
    if (base != kStandardBase[n - 1]) continue;
    std::optional<std::string> setting = nonBlankSetting(platform, comSetting(n));
    // A blank setting falls through to the default device. That happens for ports 3 and 4, whose
    // address survives a blank setting: a blank TALVENIK_COM3 still leads to /dev/ttyS2.
    if (setting && !setting->empty()) return setting;
    return "/dev/ttyS" + std::to_string(n - 1);
  }
  char name[32];
  std::snprintf(name, sizeof name, "TALVENIK_PORT_%X", static_cast<unsigned>(base));
  std::optional<std::string> setting = nonBlankSetting(platform, name);
  if (setting && !setting->empty()) return setting;
  return std::nullopt;
}

// Looks at the settings alone; lines told through setPortLine are known only to the driver, which
// checks them itself.
std::optional<std::string> deviceOfPort(platform::Platform& platform, int port) {
  if (port == 0) {
    std::optional<std::string> com0 = nonBlankSetting(platform, comSetting(0));
    if (!com0 || com0->empty()) return std::nullopt;
    return com0;
  }
  if (port < 1 || port > 4) return std::nullopt;
  const PortAddress address = portTableEntry(port, portAddressWord(platform, port));
  if (address.base == 0) return std::nullopt;
  return deviceAtBase(platform, address.base);
}

std::optional<std::string> deviceForOpenString(platform::Platform& platform,
                                               std::string_view openString) {
  OpenString open;
  // A text that does not parse and a port without a device give the same empty answer here;
  // openPort is the one that tells them apart.
  if (parseOpenString(openString, &open) != kSerialOk) return std::nullopt;
  return deviceOfPort(platform, open.line.port);
}

// IRQ 4 gives 12 and IRQ 10 gives 0x72, following the PC's two interrupt controllers. No accepted
// IRQ maps to 0, so openPortAt can use 0 as the mark of a refused one.
int interruptVectorFor(int irq) {
  if (irq >= 1 && irq <= 7) return irq + 8;
  if (irq >= 10 && irq <= 15) return irq + 0x68;
  return 0;
}

int programLine(const LineSettings& line, LineProgram* program) {
  // Baud 0 has no divisor at all, and a baud above 115200 (or of 1) would
  // put 0 or more than 16 bits into the divisor latch: refused rather than
  // programming a speed nobody asked for.
  if (line.baud < 2 || line.baud > kBaseClock) return kSerialBadArgument;
  // Rounds down, so the divisor is at least 1 and the resulting speed is never below the one asked
  // for: 50000 gives divisor 2.
  const int divisor = kBaseClock / line.baud;
  if (line.dataBits < 5 || line.dataBits > 8) return kSerialBadArgument;
  // The word length sits in the low two bits and the rest is ored on: 8,E,1 gives 3 | 0x18 = 0x1B,
  // and 7,N,2 gives 2 | 0x04 = 0x06.
  int lineControl = line.dataBits - 5;
  if (line.parity == 'O') {
    lineControl |= 0x08;
  } else if (line.parity == 'E') {
    lineControl |= 0x18;
  } else if (line.parity != 'N') {
    return kSerialBadArgument;
  }
  if (line.stopBits == 2) {
    lineControl |= 0x04;
  } else if (line.stopBits != 1) {
    return kSerialBadArgument;
  }
  program->lineControl = lineControl;
  program->divisor = divisor;
  // The speed the divisor really yields, rounded to the nearest, not the one requested: 19200
  // stays 19200 by (115200 + 3) / 6, but 50000 becomes 57600.
  program->settings.baud = (kBaseClock + divisor / 2) / divisor;
  program->settings.parity = line.parity;
  program->settings.dataBits = line.dataBits;
  program->settings.stopBits = line.stopBits;
  return kSerialOk;
}

// --- the opening operations of the driver ---

bool SerialDriver::claimIrq(int irq) {
  for (int r = 1; r <= kRecords; ++r) {
    // The current record's own entry is skipped, so claiming again never conflicts with itself. On
    // a conflict nothing is recorded.
    if (r != current_ && claimedIrq_[r - 1] == irq) return false;
  }
  claimedIrq_[current_ - 1] = irq;
  return true;
}

int SerialDriver::finishOpen(std::unique_ptr<platform::Line> line, int bufferSize) {
  SerialPort& port = current();
  const auto size = static_cast<size_t>(bufferSize);
  // Both memory checks come before the line is moved into the record. A refusal therefore leaves
  // the record closed and the total unchanged, and the line goes away with the parameter.
  if (bufferMemoryInUse_ + size > bufferMemory_) return kSerialNoMemory;
  // The nothrow form turns a failed allocation into a null pointer, and so into code 7 instead of
  // an exception.
  port.buffer.reset(new (std::nothrow) uint8_t[size]);
  if (!port.buffer) return kSerialNoMemory;
  bufferMemoryInUse_ += size;
  port.line = std::move(line);
  port.bufferSize = bufferSize;
  port.highWater = bufferSize - kHighWaterGap;
  port.lowWater = kLowWater;
  port.isOpen = true;
  port.head = port.tail = port.count = 0;
  port.receiveThrottled = port.transmitHeld = false;
  // DTR and RTS on. Bytes the host already holds are kept: they are the
  // caller's, not a stale UART register.
  port.line->setRequestToSend(true);
  return kSerialOk;
}

void SerialDriver::setPortLine(int port, std::string lineName) {
  // A number outside 0 to 4 is ignored without an error code. The name takes effect at the next
  // open; a record already open keeps its line.
  if (port >= 0 && port <= 4) portLines_[static_cast<size_t>(port)] = std::move(lineName);
}

// A told line wins over the environment for the standard bases, and openPortAt gets it too when
// given such a base. COM0 has no base, so openPort looks up its told line directly.
std::optional<std::string> SerialDriver::deviceAt(int base) {
  for (int n = 1; n <= 4; ++n) {
    if (base == kStandardBase[n - 1] && !portLines_[static_cast<size_t>(n)].empty()) {
      return portLines_[static_cast<size_t>(n)];
    }
  }
  return deviceAtBase(platform_, base);
}

void SerialDriver::openPort(std::string_view openString) {
  lastSerialError_ = kSerialOk;
  openFailure_.clear();
  // Returns directly instead of through the fail helper below, whose releaseCurrent would close
  // the port that is in use.
  if (current().isOpen) {
    lastSerialError_ = kSerialNotOpen;
    openFailure_ = "the port is already open";
    return;
  }
  if (openString.empty()) {
    lastSerialError_ = kSerialBadArgument;
    openFailure_ = "no port named";
    return;
  }
  const std::string portName = portNameOf(openString);
  OpenString open;
  if (const int code = parseOpenString(openString, &open); code != kSerialOk) {
    lastSerialError_ = code;
    openFailure_ = "\"" + std::string(openString) + "\": not a port and its settings";
    return;
  }
  // For failures from here on: whatever the record has claimed by then is given back before the
  // code and the reason are set.
  const auto fail = [this](int code, std::string why) {
    releaseCurrent();
    lastSerialError_ = code;
    openFailure_ = std::move(why);
  };

  const int number = open.line.port;
  if (number < 0 || number > 4) {
    return fail(kSerialBadArgument, portName + " no such port (COM1: to COM4:)");
  }
  PortAddress address;
  std::optional<std::string> device;
  if (number == 0) {
    // A line the drop file handed over itself stands for COM0:'s setting.
    device = portLines_[0].empty() ? deviceOfPort(platform_, 0) : portLines_[0];
    if (!device) return fail(kSerialBadArgument, portName + " no line (TALVENIK_COM0 is not set)");
  } else {
    // A told line is the port's, at its standard address.
    const int word =
        portLines_[number].empty() ? portAddressWord(platform_, number) : kStandardBase[number - 1];
    // With a told line the standard base was passed in, so a blank setting cannot take the port
    // away from it.
    address = portTableEntry(number, word);
    // Claimed before the address is tested, so a port that is both blanked and in conflict reports
    // 52 rather than 54.
    if (!claimIrq(address.irq)) {
      return fail(kSerialNotOpen, portName + " its IRQ line is another port's");
    }
    if (address.base == 0) {
      return fail(kSerialNoUart,
                  portName + " no such port (" + comSetting(number) + " is set blank)");
    }
    device = deviceAt(address.base);
    if (!device) return fail(kSerialNoUart, portName + " no line is named for it");
  }

  platform::LineOpenError error = platform::LineOpenError::kNone;
  std::unique_ptr<platform::Line> line = platform_.openLine(*device, &error);
  if (!line) return fail(kSerialNoUart, *device + ": " + platform::lineOpenErrorText(error));
  // Has to be asked before the line is moved into the record on the next step.
  const bool wired = line->hasWire();
  if (const int code = finishOpen(std::move(line), bufferSizeFor(open)); code != kSerialOk) {
    return fail(code, *device + ": no memory for its receive buffer");
  }
  SerialPort& port = current();
  port.flowControl = flowControlFor(open.optionWord);

  // Without a wire the speed is only a pace: none, or one no UART runs,
  // leaves the device as it is. The data format is still one a UART takes.
  if (!wired && !speedRuns(open.line.baud)) {
    LineSettings anySpeed = open.line;
    // programLine tests the speed first, so a speed it accepts is put in to let it reach the data
    // format. The result is thrown away: nothing is sent to the device.
    anySpeed.baud = kBaseClock;
    LineProgram format;
    if (programLine(anySpeed, &format) != kSerialOk) {
      return fail(kSerialBadArgument, *device + ": " + refusedSettings(open.line));
    }
    return;
  }
  LineProgram program;
  if (const int code = programLine(open.line, &program); code != kSerialOk) {
    return fail(code, *device + ": " + refusedSettings(open.line));
  }
  // The device gets the speed computed from the divisor, and the failure message names that one,
  // which may differ from the number in the open string. By now the record is open, so a refusal
  // closes it again.
  if (!port.line->applySettings(program.settings)) {
    return fail(kSerialBadArgument,
                *device + ": the device refuses speed " + std::to_string(program.settings.baud));
  }
}

void SerialDriver::openPortAt(int base, int irq) {
  lastSerialError_ = kSerialOk;
  openFailure_.clear();
  if (current().isOpen) {
    lastSerialError_ = kSerialNotOpen;
    openFailure_ = "the port is already open";
    return;
  }
  if (interruptVectorFor(irq) == 0) {
    lastSerialError_ = kSerialBadArgument;
    openFailure_ = "IRQ " + std::to_string(irq) + ": not 1 to 7 or 10 to 15";
    return;
  }
  const auto fail = [this](int code, std::string why) {
    releaseCurrent();
    lastSerialError_ = code;
    openFailure_ = std::move(why);
  };
  char baseName[32];
  std::snprintf(baseName, sizeof baseName, "base %X:", static_cast<unsigned>(base & 0xFFFF));
  if (!claimIrq(irq)) return fail(kSerialNotOpen, baseName + std::string(" its IRQ line is taken"));
  // Higher bits are dropped, so 0x103F8 means 0x3F8. The zero test comes after this cut and
  // therefore also catches 0x10000.
  const int address = base & 0xFFFF;  // a 16-bit I/O address
  if (address == 0) return fail(kSerialBadArgument, "base 0: no port there");
  std::optional<std::string> device = deviceAt(address);
  if (!device) {
    char setting[32];
    std::snprintf(setting, sizeof setting, "TALVENIK_PORT_%X", static_cast<unsigned>(address));
    return fail(kSerialNoUart,
                baseName + std::string(" no line is named for it (") + setting + " is not set)");
  }
  platform::LineOpenError error = platform::LineOpenError::kNone;
  std::unique_ptr<platform::Line> line = platform_.openLine(*device, &error);
  if (!line) return fail(kSerialNoUart, *device + ": " + platform::lineOpenErrorText(error));
  if (const int code = finishOpen(std::move(line), kAtBufferSize); code != kSerialOk) {
    return fail(code, *device + ": no memory for its receive buffer");
  }
  // finishOpen does not set the flow control, so each opener has to; otherwise the record could
  // keep the mode of an earlier open.
  current().flowControl = kFlowNone;
}

void SerialDriver::setFlowControl(std::string_view option) {
  if (!beginOperation()) return;
  if (option.empty()) return;
  int flow;
  // Settled completely before the record is touched, so an unknown letter leaves both the mode and
  // a paused far end as they are.
  switch (upper(option.front())) {
    case 'N':
      flow = kFlowNone;
      break;
    case 'C':
    case 'R':
      flow = kFlowHardware;
      break;
    case 'X':
      flow = kFlowSoftware;
      break;
    default:
      lastSerialError_ = kSerialBadArgument;
      return;
  }
  SerialPort& port = current();
  // A far end paused under the old scheme is released under it, or it would
  // stay paused by a signal the new scheme never takes back.
  if (flow != port.flowControl && port.receiveThrottled && releaseFarEnd(port)) {
    // Cleared only when the release really went out; if the XON could not go yet, the record stays
    // marked as paused.
    port.receiveThrottled = false;
  }
  // Set after the release above, because releaseFarEnd picks XON or RTS by the mode stored in the
  // port.
  port.flowControl = flow;
}

}  // namespace talvenik::serial
