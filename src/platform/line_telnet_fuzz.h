// Feeding what a stranger sends through the telnet decoder: the bytes arrive
// on a simulated line in the chunks the input chooses, and everything the
// decoder gives back is read. Used by the fuzzer and by a test that replays
// random inputs in every build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace talvenik::platform {

// Returns the data bytes the decoder delivered. The first byte of the input
// chooses the chunk size; the rest is what the far end sends.
std::string decodeTelnetInput(const uint8_t* data, size_t size);

}  // namespace talvenik::platform
