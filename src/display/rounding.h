// The drawing rules' rounding of a position to a cell.
#pragma once

#include <cmath>

namespace talvenik::display {

// The nearest integer, ties to the even one (the default rounding mode of
// the FPU the rules were written for).
inline int nearest(double z) { return static_cast<int>(std::nearbyint(z)); }

}  // namespace talvenik::display
