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
  // Where RTS reaches nobody the host holds the input instead (see the
  // header).
  const bool holdInHost = port.flowControl == kFlowHardware && !port.line->hasWire();
  size_t total = 0;
  uint8_t chunk[256];
  for (;;) {
    size_t wanted = sizeof chunk;
    if (holdInHost) {
      if (port.receiveThrottled || port.count > port.highWater) break;
      wanted = std::min(wanted, static_cast<size_t>(port.highWater + 1 - port.count));
    }
    const size_t n = port.line->receive(chunk, wanted);
    total += n;
    for (size_t i = 0; i < n; ++i) storeReceived(port, chunk[i]);
    if (n < wanted) break;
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
  port.unnoticed = true;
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

std::optional<platform::WindowSize> SerialDriver::windowSize() {
  if (!beginOperation()) return std::nullopt;
  return current().line->windowSize();
}

std::string SerialDriver::lineLossReason() {
  if (!beginOperation()) return {};
  return current().line->lossReason();
}

int SerialDriver::bytesWaiting() {
  if (!beginOperation()) return 0;
  SerialPort& port = current();
  port.unnoticed = false;
  return port.count;
}

void SerialDriver::waitForInput(platform::Micros deadline, Keys keys) {
  if (!beginOperation()) return;
  SerialPort& port = current();
  if (!port.unnoticed && port.line->carrierPresent()) {
    if (keys == Keys::kWake)
      platform_.wait(deadline);
    else
      platform_.waitForLine(deadline);
    serviceReceive(port);
  }
  port.unnoticed = false;
}

std::string SerialDriver::readReceived(int wanted) {
  if (!beginOperation()) return {};
  SerialPort& port = current();
  port.unnoticed = false;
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

int SerialDriver::ticksNow() { return static_cast<int>(platform_.sessionTicks()); }

void SerialDriver::pauseOneTick(SerialPort& port, bool forTransmitter) {
  const platform::Micros deadline = platform_.now() + platform::kTickMicros;
  if (forTransmitter) {
    platform_.waitWritable(*port.line, deadline);
  } else {
    platform_.waitForLine(deadline);
  }
  if (serviceReceive(port) > 0) return;
  if (forTransmitter && port.line->transmitReady()) return;
  // Something else ended the wait (another line): sleep out the tick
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
  // A timed-out send is continued only by the same text; any other text is
  // sent whole, from its first character.
  size_t position = 1;
  if (resumePosition_ > 1 && text == resumeText_) position = static_cast<size_t>(resumePosition_);
  sendFrom(current(), text, position);
}

void SerialDriver::sendFrom(SerialPort& port, std::string_view text, size_t position) {
  // A line without a wire takes the rest of the text in runs, unless an
  // XOFF from the far end must be able to stop it between two bytes. Such a
  // line has no CTS: what it takes at once goes without asking first, and
  // only a line that takes nothing is waited for.
  const bool runs = port.line->takesRuns() && port.flowControl != kFlowSoftware;
  while (position <= text.size()) {
    if (runs) {
      const size_t taken = port.line->transmitRun(
          reinterpret_cast<const uint8_t*>(text.data()) + position - 1, text.size() - position + 1);
      position += taken;
      if (taken > 0) continue;
    }
    if (!waitUntilSendable(port)) {
      lastSerialError_ = kSerialTimeOut;
      resumePosition_ = static_cast<int>(position);
      resumeText_ = std::string(text);
      return;
    }
    if (!runs) {
      port.line->transmit(static_cast<uint8_t>(text[position - 1]));
      ++position;
    }
  }
  resumePosition_ = 1;
  resumeText_.clear();
}

void SerialDriver::sendTexts(std::initializer_list<std::string_view> texts) {
  if (!beginOperation()) return;
  SerialPort& port = current();
  if (!port.line->takesRuns() || port.flowControl == kFlowSoftware || resumePosition_ != 1) {
    for (std::string_view text : texts) sendText(text);
    return;
  }
  std::string joined;
  for (std::string_view text : texts) joined += text;
  size_t taken =
      joined.empty()
          ? 0
          : port.line->transmitRun(reinterpret_cast<const uint8_t*>(joined.data()), joined.size());
  // The text the line stopped in goes on as its own sendText would, and the
  // ones after it are sent one by one.
  auto text = texts.begin();
  while (text != texts.end() && taken >= text->size()) taken -= (text++)->size();
  if (text == texts.end()) return;
  sendFrom(port, *text, taken + 1);
  for (++text; text != texts.end(); ++text) sendText(*text);
}

size_t SerialDriver::sendWithoutWaiting(std::string_view text) {
  if (!beginOperation()) return 0;
  SerialPort& port = current();
  auto allowed = [&port] {
    if (port.flowControl == kFlowHardware) return port.line->clearToSend();
    if (port.flowControl == kFlowSoftware) return !port.transmitHeld;
    return true;
  };
  if (!port.line->carrierPresent()) return text.size();
  if (port.line->takesRuns() && port.flowControl != kFlowSoftware) {
    if (text.empty() || !allowed()) return 0;
    return port.line->transmitRun(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }
  size_t sent = 0;
  while (sent < text.size() && port.line->transmitReady() && allowed()) {
    if (!port.line->transmit(static_cast<uint8_t>(text[sent]))) break;
    ++sent;
    // An XOFF that came in meanwhile stops the next byte.
    serviceReceive(port);
  }
  return sent;
}

void SerialDriver::waitForTransmitter(platform::Micros deadline) {
  if (!beginOperation()) return;
  SerialPort& port = current();
  if (!port.line->carrierPresent()) return;
  const bool held = (port.flowControl == kFlowHardware && !port.line->clearToSend()) ||
                    (port.flowControl == kFlowSoftware && port.transmitHeld);
  if (held) {
    platform_.waitForLine(std::min(deadline, platform_.now() + platform::kTickMicros));
  } else {
    platform_.waitWritable(*port.line, deadline);
  }
  serviceReceive(port);
}

void SerialDriver::flushReceive() {
  if (!beginOperation()) return;
  SerialPort& port = current();
  port.unnoticed = false;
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
