// The box the door shows on the caller's terminal while it waits for the
// remote client, which the client recognises on the line to start itself.
#pragma once

#include <string>

namespace talvenik::puzzle {

inline constexpr int kActivationBoxLines = 5;

// Line n (0..4) of the box, 74 CP437 bytes without a line end: a double-
// sided frame around the three lines of text.
const std::string& activationBoxLine(int n);

// What the client looks for on the line: the box's first two lines with the
// CR LF between them, as the door sends them.
const std::string& activationBoxSignature();

}  // namespace talvenik::puzzle
