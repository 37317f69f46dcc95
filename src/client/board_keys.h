// The caller's keys as the board expects them while the client is its
// terminal.
#pragma once

#include <cstdint>
#include <string>

namespace talvenik::client {

// What a key of the caller's keyboard sends to the board: its CP437 byte
// (Enter CR, Backspace BS), or for an extended key (character 0, PC scan
// code) the ANSI sequence boards expect: for a command's key (the arrows, F1)
// the first sequence of its row in puzzle/commands.h, which a door in
// terminal play takes for the command (ESC [A..D, ESC O P); Home ESC [H, End
// ESC [K, Insert ESC [@, Delete DEL, PgUp ESC [V, PgDn ESC [U, F1..F4 ESC O P
// .. S, F5..F9 ESC [15~ .. ESC [20~. Empty for a key with nothing to send.
std::string boardBytesOfKey(uint8_t character, uint8_t scanCode);

}  // namespace talvenik::client
