// The client's line to the door: bytes are taken from the serial driver one
// at a time and only as far as a wait needs them, so that what follows (a
// transfer's announcement, the next message) stays in the driver for the
// next step. Every wait ends each pass in Platform::wait.
//
// The door may end the session at any moment with its last line
// (kLastLineStart and a message); nextGameByte is the one place that tells
// it from what the game says.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "client/client_platform.h"
#include "puzzle/dialogue.h"
#include "serial/port_driver.h"

namespace talvenik::client {

// The sequence that starts the door's last line.
inline constexpr std::string_view kLastLineStart = "\x1b[23H\x1b[0C";

// How a wait ended.
enum class ReadResult {
  kOk,
  kLineLost,  // the carrier went (the board hung up, or a hang-up signal came)
  kTimedOut,
  kLeft,      // the caller pressed Ctrl-]
  kLastLine,  // the door's last line began (nextGameByte only)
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

// The door's last line after kLastLineStart.
struct LastLine {
  // Up to a control byte, 80 bytes or a second of quiet.
  std::string message;
  // The control byte that ended it, which belongs to the board.
  std::string following;
};

class DoorLink {
 public:
  // How long the client waits for any message of the door: twice the door's
  // own waits for the client, as its screens and effects take a few seconds
  // more.
  static constexpr platform::Micros kReplyMicros = 2 * puzzle::kReplySeconds * 1'000'000LL;

  DoorLink(ClientPlatform& platform, serial::SerialDriver& serial)
      : platform_(platform), serial_(serial) {}

  // The next byte as it came, waiting until the deadline on the platform's
  // clock. Bytes that came with a hang-up are read before it counts.
  ReadResult nextByte(platform::Micros deadline, char* byte);

  // The next byte the game is told, or kLastLine once the door's last line
  // has begun. Bytes that may begin kLastLineStart are held back and, when
  // the next byte shows they do not, dropped (they are no part of what a
  // door sends in a game). A deadline already past takes only what the
  // driver holds: kTimedOut when that is used up.
  ReadResult nextGameByte(platform::Micros deadline, char* byte);

  // Reads the rest of the last line. REQUIRES: nextGameByte said kLastLine.
  LastLine readLastLine();

  void send(std::string_view text) { serial_.sendText(text); }

  ClientPlatform& platform() { return platform_; }
  serial::SerialDriver& serial() { return serial_; }

 private:
  ClientPlatform& platform_;
  serial::SerialDriver& serial_;
  MarkerWatch lastLineWatch_{kLastLineStart};
};

}  // namespace talvenik::client
