// The pieces of opening a port that SerialDriver::openPort and openPortAt
// are made of: the open string, the port table of the four standard ports,
// the line programming and the host devices the addresses stand for.
//
// Open string: port part ":" baud "," parity "," data bits "," stop bits,
// then any number of "," option fields. The first field ends at ":", every
// later one at ","; blanks and tabs before a field are skipped; letters are
// compared without regard to case (a character above 'Z' counts 0x20 less).
//   - port: the last character of the port part, minus '0';
//   - baud: decimal digits up to the first non-digit, a leading '-' makes it
//     negative, a leading "&H" makes the rest hexadecimal (32-bit);
//   - parity: the field's first character; data and stop bits: the digit
//     value of the field's first character;
//   - options, up to an empty field or the end: "RB" and a number is the
//     receive-buffer size; any other field is the option word, a later one
//     replacing an earlier one.
//
// Devices: COMn (n = 1..4) is the line the setting TALVENIK_COMn names,
// /dev/ttyS0 to /dev/ttyS3 when it is not set; its standard address
// (0x3F8, 0x2F8, 0x3E8, 0x2E8) stands for that device. A setting that is
// set but blank means "no such port": the port's address word is then 0,
// as in a PC whose port table lacks the port. Any other base address is the
// device of the setting TALVENIK_PORT_<base in upper-case hex>, e.g.
// TALVENIK_PORT_2A8 for 0x2A8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/line.h"
#include "platform/platform.h"

namespace talvenik::serial {

// The values of the first five fields.
struct LineSettings {
  int port = 0;
  int32_t baud = 0;
  char parity = 'N';  // as written, made upper case
  int dataBits = 0;
  int stopBits = 0;
  bool operator==(const LineSettings&) const = default;
};

struct OpenString {
  LineSettings line;
  bool hasBufferSize = false;
  int32_t bufferSize = 0;  // the number after "RB", as read
  std::string optionWord;  // empty when there is none
  bool operator==(const OpenString&) const = default;
};

// Reads an open string. Returns 0, or 5 when the port part, baud, parity,
// data bits or stop bits field is empty or an "RB" field has nothing after
// "RB". Values are not checked here.
int parseOpenString(std::string_view text, OpenString* result);

// The receive buffer an open string asks for: the "RB" value taken as a
// 16-bit signed number, at least 128 (also when there is none).
int bufferSizeFor(const OpenString& open);

// The flow control an option word selects when a port opens: C or R
// RTS/CTS, X XON/XOFF, anything else (or no word) none.
int flowControlFor(std::string_view optionWord);

inline constexpr int kStandardBase[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};

struct PortAddress {
  int base = 0;
  int irq = 0;
  bool operator==(const PortAddress&) const = default;
};

// The port table: base and IRQ line of COMn from its address word.
// COM1 is on IRQ 4, or IRQ 3 when its word is 0x2F8; COM2 IRQ 3; COM3 IRQ 4
// and 0x3E8 when its word is 0; COM4 IRQ 3 and 0x2E8 when its word is 0.
// A base of 0 means the port has no address. REQUIRES: 1 <= port <= 4.
PortAddress portTableEntry(int port, int addressWord);

// COMn's address word: its standard address unless TALVENIK_COMn is set
// blank. REQUIRES: 1 <= port <= 4.
int portAddressWord(platform::Platform& platform, int port);

// The line text of the device at a base address (see above); nothing when
// no device is named for it.
std::optional<std::string> deviceAtBase(platform::Platform& platform, int base);

// The line text of the device that COMn stands for (n = 0..4): for COM0
// the line TALVENIK_COM0 names, for COM1..4 the device at the port table's
// base; nothing when there is none.
std::optional<std::string> deviceOfPort(platform::Platform& platform, int port);

// The line text of the device openPort(openString) opens, by the same
// rules; nothing when it opens none (a bad open string or port).
std::optional<std::string> deviceForOpenString(platform::Platform& platform,
                                               std::string_view openString);

// The CPU interrupt vector of an IRQ line: IRQ + 8 for 1 to 7, IRQ + 0x68
// for 10 to 15; 0 for any other.
int interruptVectorFor(int irq);

// What programming the line sets: the line-control value, the divisor of
// 115200 and what they mean for the host device.
struct LineProgram {
  int lineControl = 0;
  int divisor = 0;
  platform::LineSettings settings;
};

// Returns 0 and the program, or 5 for a baud below 2 or above 115200 (no
// divisor of 1 to 65535 gives it), data bits outside 5..8, a parity other
// than N, E, O or stop bits other than 1 or 2. The device's speed is
// 115200 / divisor, rounded: 33600 asks for divisor 3 and so runs at 38400,
// as the UART did.
int programLine(const LineSettings& line, LineProgram* program);

}  // namespace talvenik::serial
