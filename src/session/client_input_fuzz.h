// Feeding what a remote client sends the door through the code that takes
// it: its score file (merged and read), its saved puzzle (validated and
// restored), its echoes of the tile placements and its command letters.
// Used by the fuzzer and by a test that replays the seed corpus and random
// inputs in every build.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talvenik::session {

// The first byte chooses what the rest is: 0 a score file, 1 a saved
// puzzle, 2 echoes during a scramble, 3 command letters; for 2 and 3 the
// second byte chooses the size of the pieces the bytes arrive in. Aborts
// when a rule is broken: a table that is not ten well-formed records in
// order, a saved game that is out of range or does not read back, a board
// that is not a permutation, a command code that no letter gives.
void feedClientInput(const uint8_t* data, size_t size);

}  // namespace talvenik::session
