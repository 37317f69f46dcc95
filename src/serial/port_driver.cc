#include "serial/port_driver.h"

#include <algorithm>

namespace talvenik::serial {

namespace {

// The timer's count restarts at midnight after this many ticks.
constexpr uint32_t kTicksPerDay = 1573040;

// Ticks from start to now as the low 16 bits of the timer word, modulo
// 65536. A wait that runs across midnight is counted on as if the day went
// on: with the bare difference of the restarted count it would end at once.
int ticksBetween(uint32_t start, uint32_t now) {
  if (now < start) now += kTicksPerDay;
  return static_cast<int>((now - start) & 0xFFFF);
}

}  // namespace

SerialDriver::SerialDriver(platform::Platform& platform, size_t bufferMemory)
    : platform_(platform), bufferMemory_(bufferMemory) {}

SerialDriver::~SerialDriver() { closeAllPorts(); }

bool SerialDriver::beginOperation() {
  lastSerialError_ = kSerialOk;
  SerialPort& port = current();
  if (!port.isOpen) {
    lastSerialError_ = kSerialNotOpen;
    return false;
  }
  serviceReceive(port);
  return true;
}

size_t SerialDriver::serviceReceive(SerialPort& port) {
  if (!port.line) return 0;
  size_t total = 0;
  uint8_t chunk[256];
  for (;;) {
    const size_t n = port.line->receive(chunk, sizeof chunk);
    if (n == 0) break;
    total += n;
    for (size_t i = 0; i < n; ++i) storeReceived(port, chunk[i]);
  }
  // An XON that found the transmitter busy when it was due goes now.
  resumeIfDue(port);
  return total;
}

void SerialDriver::storeReceived(SerialPort& port, uint8_t byte) {
  if (port.flowControl == kFlowSoftware) {
    if (byte == kXoff) {
      port.transmitHeld = true;
      return;
    }
    if (byte == kXon && port.transmitHeld) {
      port.transmitHeld = false;
      return;
    }
    port.transmitHeld = false;
  }
  if (port.count == port.bufferSize) return;  // lost
  port.buffer[port.head] = byte;
  port.head = (port.head + 1) % port.bufferSize;
  ++port.count;
  if (port.flowControl != kFlowNone && port.count > port.highWater) {
    port.receiveThrottled = true;
    if (port.flowControl == kFlowSoftware) {
      // Straight out, not waiting for the transmitter; the next byte stored
      // above the mark tries again if this one cannot go.
      if (port.line->transmitReady()) port.line->transmit(kXoff);
    } else {
      port.line->setRequestToSend(false);
    }
  }
}

bool SerialDriver::releaseFarEnd(SerialPort& port) {
  if (port.flowControl == kFlowSoftware) {
    if (!port.line->transmitReady()) return false;
    port.line->transmit(kXon);
  } else if (port.flowControl == kFlowHardware) {
    port.line->setRequestToSend(true);
  }
  return true;
}

void SerialDriver::resumeIfDue(SerialPort& port) {
  if (port.flowControl == kFlowNone || !port.receiveThrottled || port.count > port.lowWater) return;
  if (releaseFarEnd(port)) port.receiveThrottled = false;
}

bool SerialDriver::carrierPresent() {
  if (!beginOperation()) return false;
  return current().line->carrierPresent();
}

int SerialDriver::bytesWaiting() {
  if (!beginOperation()) return 0;
  return current().count;
}

std::string SerialDriver::readReceived(int wanted) {
  if (!beginOperation()) return {};
  SerialPort& port = current();
  if (port.count == 0) {
    lastSerialError_ = kSerialNothingWaiting;
    return {};
  }
  if (wanted <= 0) return {};
  const int m = std::min(wanted, port.count);
  std::string text;
  text.reserve(static_cast<size_t>(m));
  const int first = std::min(m, port.bufferSize - port.tail);
  const auto* bytes = reinterpret_cast<const char*>(port.buffer.get());
  text.append(bytes + port.tail, static_cast<size_t>(first));
  text.append(bytes, static_cast<size_t>(m - first));
  port.tail = (port.tail + m) % port.bufferSize;
  port.count -= m;
  resumeIfDue(port);
  return text;
}

int SerialDriver::ticksNow() {
  return static_cast<int>(platform::tickCountAt(platform_.localTime()));
}

void SerialDriver::pauseOneTick(SerialPort& port, bool forTransmitter) {
  const platform::Micros deadline = platform_.now() + platform::kTickMicros;
  if (forTransmitter) {
    platform_.waitWritable(*port.line, deadline);
  } else {
    platform_.wait(deadline);
  }
  if (serviceReceive(port) > 0) return;
  if (forTransmitter && port.line->transmitReady()) return;
  // Something else ended the wait (a key, another line): sleep out the tick
  // instead of asking again at once.
  const platform::Micros left = deadline - platform_.now();
  if (left > 0) platform_.sleepFor(left);
}

bool SerialDriver::waitUntilSendable(SerialPort& port) {
  // The hardware's receive interrupt would have caught an XOFF that came in
  // while the text was going out; look before every byte.
  serviceReceive(port);
  const auto start = static_cast<uint32_t>(ticksNow());
  for (;;) {
    const bool ready = port.line->transmitReady();
    bool allowed = true;
    if (port.flowControl == kFlowHardware) allowed = port.line->clearToSend();
    if (port.flowControl == kFlowSoftware) allowed = !port.transmitHeld;
    if (ready && allowed) return true;
    // Nothing releases a line whose far end is gone.
    if (!port.line->carrierPresent()) return false;
    if (ticksBetween(start, static_cast<uint32_t>(ticksNow())) >= kTransmitTimeOutTicks) {
      return false;
    }
    pauseOneTick(port, !ready);
  }
}

void SerialDriver::sendText(std::string_view text) {
  if (!beginOperation()) return;
  if (text.empty()) return;
  SerialPort& port = current();
  // A timed-out send is continued only by the same text; any other text is
  // sent whole, from its first character.
  size_t position = 1;
  if (resumePosition_ > 1 && text == resumeText_) position = static_cast<size_t>(resumePosition_);
  // A line without a wire takes the rest of the text in runs, unless an
  // XOFF from the far end must be able to stop it between two bytes.
  const bool runs = port.line->takesRuns() && port.flowControl != kFlowSoftware;
  while (position <= text.size()) {
    if (!waitUntilSendable(port)) {
      lastSerialError_ = kSerialTimeOut;
      resumePosition_ = static_cast<int>(position);
      resumeText_ = std::string(text);
      return;
    }
    if (runs) {
      position += port.line->transmitRun(
          reinterpret_cast<const uint8_t*>(text.data()) + position - 1, text.size() - position + 1);
    } else {
      port.line->transmit(static_cast<uint8_t>(text[position - 1]));
      ++position;
    }
  }
  resumePosition_ = 1;
  resumeText_.clear();
}

void SerialDriver::flushReceive() {
  if (!beginOperation()) return;
  SerialPort& port = current();
  port.head = port.tail = port.count = 0;
  resumeIfDue(port);
}

void SerialDriver::releaseCurrent() {
  SerialPort& port = current();
  port.line.reset();  // puts the device back as found
  if (port.buffer) bufferMemoryInUse_ -= static_cast<size_t>(port.bufferSize);
  port = SerialPort{};
  claimedIrq_[current_ - 1] = 0;
}

void SerialDriver::closePort() {
  lastSerialError_ = kSerialOk;
  if (!current().isOpen) return;
  releaseCurrent();
}

void SerialDriver::selectPort(int record) {
  lastSerialError_ = kSerialOk;
  if (record < 1 || record > kRecords) {
    lastSerialError_ = kSerialBadArgument;
    return;
  }
  current_ = record;
}

void SerialDriver::closeAllPorts() {
  const int kept = current_;
  for (current_ = 1; current_ <= kRecords; ++current_) closePort();
  current_ = kept;
  lastSerialError_ = kSerialOk;
}

}  // namespace talvenik::serial
