// One port record of the serial driver, and the driver's fixed values.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/line.h"

namespace talvenik::serial {

// lastSerialError codes.
inline constexpr int kSerialOk = 0;
inline constexpr int kSerialBadArgument = 5;
inline constexpr int kSerialNoMemory = 7;
inline constexpr int kSerialTimeOut = 24;
inline constexpr int kSerialNotOpen = 52;  // also: already open, IRQ line taken
inline constexpr int kSerialNoUart = 54;
inline constexpr int kSerialNothingWaiting = 62;

// flowControl values.
inline constexpr int kFlowNone = 0;
inline constexpr int kFlowHardware = 1;  // RTS/CTS
inline constexpr int kFlowSoftware = 2;  // XON/XOFF

inline constexpr uint8_t kXon = 0x11;
inline constexpr uint8_t kXoff = 0x13;

inline constexpr int kRecords = 4;
inline constexpr int kMinimumBufferSize = 128;
inline constexpr int kHighWaterGap = 64;  // highWater = bufferSize - 64
inline constexpr int kLowWater = 32;
// How long one character may wait to be sent, in timer ticks (about 4.9 s).
inline constexpr int kTransmitTimeOutTicks = 90;

struct SerialPort {
  bool isOpen = false;
  // bufferSize bytes while open, none while closed.
  std::unique_ptr<uint8_t[]> buffer;
  int head = 0;        // where the next received byte goes
  int tail = 0;        // the oldest unread byte
  int count = 0;       // unread bytes
  int bufferSize = 0;  // at least 128 while open
  int flowControl = kFlowNone;
  bool receiveThrottled = false;  // XOFF sent or RTS dropped: the far end is paused
  bool transmitHeld = false;      // XOFF received: the driver is paused
  int highWater = 0;
  int lowWater = 0;
  // A byte was stored since the program last looked at the buffer
  // (bytesWaiting, readReceived, flushReceive, or a return of
  // waitForInput): one it has not yet been told of.
  bool unnoticed = false;
  // The host device in place of the UART. Destroying it puts the device back
  // as it was found (settings, DTR, RTS), so that the board gets its line
  // back unchanged.
  std::unique_ptr<platform::Line> line;
};

}  // namespace talvenik::serial
