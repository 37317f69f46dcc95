// The serial port driver: four port records, a ring buffer per port with
// RTS/CTS or XON/XOFF flow control, transmission byte by byte with a
// time-out of 90 ticks, and the carrier. The door uses record 1.
//
// The hardware's receive interrupt is a receive routine here: before each
// operation the driver moves every byte the host line has delivered into the
// ring buffer, with the same flow control and loss on a full buffer.
//
// Every operation first sets lastSerialError() to 0; on a record that is not
// open it fails with 52 and does nothing else (carrierPresent and
// bytesWaiting give 0, readReceived empty text).
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace talvenik::serial {

class SerialDriver {
 public:
  explicit SerialDriver(platform::Platform& platform);
  ~SerialDriver();  // closes every open port

  SerialDriver(const SerialDriver&) = delete;
  SerialDriver& operator=(const SerialDriver&) = delete;

  // Opens from an open string "COMn:baud,parity,data,stop[,RBsize][,option]".
  void openPort(std::string_view openString);
  // Opens the port at a base address and IRQ, keeping the line's settings.
  void openPortAt(int base, int irq);
  void setFlowControl(std::string_view option);

  bool carrierPresent();
  int bytesWaiting();
  std::string readReceived(int wanted);
  void sendText(std::string_view text);
  void flushReceive();
  void closePort();
  void selectPort(int record);
  void closeAllPorts();

  int lastSerialError() const;

  // (The records, the ring buffer and the opening logic join with the driver.)
};

}  // namespace talvenik::serial
