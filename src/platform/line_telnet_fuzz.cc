/*
 * Plays the input as the far end of a telnet line: each chunk is delivered, the line is read until
 * it gives nothing, and one input byte is sent back, so decoding and sending alternate on the same
 * telnet state.
 */
#include "platform/line_telnet_fuzz.h"

#include <string_view>

#include "platform/line_posix.h"
#include "platform/simulated_line.h"

namespace talvenik::platform {

std::string decodeTelnetInput(const uint8_t* data, size_t size) {
  if (size == 0) return "";
  SimulatedPlatform platform;
  auto peer = SimulatedPeer::create(platform);
  LineOpenError error = LineOpenError::kNone;
  std::unique_ptr<Line> line = wrapTelnet(peer->openLine("fuzz", &error));
  // Gives 1 to 64, never 0, so the loop moves on: a first byte of 200 gives 9. Small chunks split
  // telnet commands across deliveries.
  const size_t chunk = 1 + data[0] % 64;
  std::string out;
  uint8_t buffer[256];
  for (size_t at = 1; at < size; at += chunk) {
    const size_t n = std::min(chunk, size - at);
    peer->deliver(std::string_view(reinterpret_cast<const char*>(data + at), n));
    while (size_t got = line->receive(buffer, sizeof buffer)) out.append(buffer, buffer + got);
    // The door answers negotiations as it goes; so does this.
    if (line->transmitReady()) line->transmit(static_cast<uint8_t>(data[at]));
  }
  while (size_t got = line->receive(buffer, sizeof buffer)) out.append(buffer, buffer + got);
  return out;
}

}  // namespace talvenik::platform
