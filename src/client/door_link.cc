/*
 * Turns the door's byte stream into game bytes and, when the door ends the session, its closing
 * message. Game reads pass each byte through a marker watch that lives as long as the link, so a
 * marker split by a timeout is still recognised on the next call. Once the marker is reported, the
 * closing message is read with plain byte reads that bypass the watch.
 */
#include "client/door_link.h"

namespace talvenik::client {

namespace {

constexpr platform::Micros kLastLineQuietMicros = 1'000'000;
constexpr size_t kLastLineLength = 80;

}  // namespace

MarkerWatch::Seen MarkerWatch::feed(char byte) {
  held_ += byte;
  if (held_ == marker_) {
    held_.clear();
    return Seen::kMarker;
  }
  // The longest tail that still begins the marker.
  size_t from = 0;
  while (from < held_.size() && !marker_.starts_with(std::string_view(held_).substr(from))) ++from;
  // After ESC[23H ESC[ a 2 makes eight held bytes that no longer fit; the first five go and ESC[2
  // stays, as it may begin the marker anew.
  held_.erase(0, from);
  return held_.empty() ? Seen::kNothing : Seen::kPartOf;
}

ReadResult DoorLink::nextByte(platform::Micros deadline, char* byte) {
  for (;;) {
    if (serial_.bytesWaiting() > 0) {
      const std::string one = serial_.readReceived(1);
      if (!one.empty()) {
        *byte = one[0];
        return ReadResult::kOk;
      }
    }
    // Bytes that came with the hang-up are read before it counts.
    if (!serial_.carrierPresent() && serial_.bytesWaiting() == 0) return ReadResult::kLineLost;
    if (platform_.leaving()) return ReadResult::kLeft;
    if (platform_.now() >= deadline) return ReadResult::kTimedOut;
    platform_.waitForLine(deadline);  // the caller's keys wait for their own loop
  }
}

ReadResult DoorLink::nextGameByte(platform::Micros deadline, char* byte) {
  for (;;) {
    if (const ReadResult r = nextByte(deadline, byte); r != ReadResult::kOk) return r;
    switch (lastLineWatch_.feed(*byte)) {
      case MarkerWatch::Seen::kMarker:
        return ReadResult::kLastLine;
      case MarkerWatch::Seen::kPartOf:
        continue;  // the last line may be coming
      case MarkerWatch::Seen::kNothing:
        return ReadResult::kOk;
    }
  }
}

LastLine DoorLink::readLastLine() {
  LastLine line;
  for (;;) {
    char byte = 0;
    // The deadline is renewed for each byte, so the quiet time runs between bytes and not over the
    // whole line.
    if (nextByte(platform_.now() + kLastLineQuietMicros, &byte) != ReadResult::kOk) break;
    // Without the cast, bytes from 0x80 up would be negative where char is signed and end the
    // message. An 81st byte goes to following even if printable.
    if (static_cast<uint8_t>(byte) < 0x20 || line.message.size() >= kLastLineLength) {
      line.following = std::string(1, byte);
      break;
    }
    line.message += byte;
  }
  return line;
}

}  // namespace talvenik::client
