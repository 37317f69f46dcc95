#include "client/door_reader.h"

namespace talvenik::client {

MarkerWatch::Seen MarkerWatch::feed(char byte) {
  held_ += byte;
  if (held_ == marker_) {
    held_.clear();
    return Seen::kMarker;
  }
  // The longest tail that still begins the marker.
  size_t from = 0;
  while (from < held_.size() && !marker_.starts_with(std::string_view(held_).substr(from))) ++from;
  held_.erase(0, from);
  return held_.empty() ? Seen::kNothing : Seen::kPartOf;
}

ReadResult DoorReader::nextByte(platform::Micros deadline, char* byte) {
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

ReadResult DoorReader::waitFor(const std::string& text, platform::Micros timeout,
                               std::string* seen) {
  const platform::Micros deadline = platform_.now() + timeout;
  std::string got;
  for (;;) {
    char byte = 0;
    if (const ReadResult r = nextByte(deadline, &byte); r != ReadResult::kOk) {
      if (seen) *seen = got;
      return r;
    }
    got += byte;
    if (got.ends_with(text)) {
      if (seen) *seen = got;
      return ReadResult::kOk;
    }
    // Only the tail can still begin the text; a door that talks long of
    // other things must not grow this without end.
    if (!seen && got.size() > 4096) got.erase(0, got.size() - text.size());
  }
}

ReadResult DoorReader::take(size_t n, platform::Micros timeout, std::string* bytes) {
  const platform::Micros deadline = platform_.now() + timeout;
  bytes->clear();
  while (bytes->size() < n) {
    char byte = 0;
    if (const ReadResult r = nextByte(deadline, &byte); r != ReadResult::kOk) return r;
    *bytes += byte;
  }
  return ReadResult::kOk;
}

}  // namespace talvenik::client
