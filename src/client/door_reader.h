// The client's waits for what the door sends. Bytes are taken from the
// serial driver one at a time and only as far as a wait needs them, so that
// what follows (a transfer's announcement, the next message) stays in the
// driver for the next step. Every wait ends each pass in Platform::wait.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "client/client_platform.h"
#include "serial/port_driver.h"

namespace talvenik::client {

// How a wait ended.
enum class ReadResult {
  kOk,
  kLineLost,  // the carrier went (the board hung up, or a hang-up signal came)
  kTimedOut,
  kLeft,  // the caller pressed Ctrl-]
};

// Spots a marker (the door's last line) in the door's bytes one byte at a
// time, holding no more than the marker's length: only a tail that may
// still begin the marker is kept, so endless bytes that never complete it
// cost nothing and leave the watch empty again.
class MarkerWatch {
 public:
  explicit MarkerWatch(std::string_view marker) : marker_(marker) {}

  enum class Seen {
    kNothing,  // the byte is no part of the marker: take it as it is
    kPartOf,   // the marker may be coming: the byte is held
    kMarker,   // the marker is complete
  };
  Seen feed(char byte);

  // The bytes held, a beginning of the marker.
  const std::string& held() const { return held_; }

 private:
  std::string_view marker_;
  std::string held_;
};

class DoorReader {
 public:
  // How long the client waits for any message of the door: the door's own
  // waits are 60 s, its screens and effects a few seconds more.
  static constexpr platform::Micros kReplyMicros = 120'000'000;

  DoorReader(ClientPlatform& platform, serial::SerialDriver& serial)
      : platform_(platform), serial_(serial) {}

  // The next byte, waiting until the deadline on the platform's clock.
  ReadResult nextByte(platform::Micros deadline, char* byte);

  // Reads until what arrived ends with text. Everything read (text
  // included) is in *seen when it is not null.
  ReadResult waitFor(const std::string& text, platform::Micros timeout,
                     std::string* seen = nullptr);

  // Exactly n bytes.
  ReadResult take(size_t n, platform::Micros timeout, std::string* bytes);

  ClientPlatform& platform() { return platform_; }
  serial::SerialDriver& serial() { return serial_; }

 private:
  ClientPlatform& platform_;
  serial::SerialDriver& serial_;
};

}  // namespace talvenik::client
