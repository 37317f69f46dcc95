// Screen images for the display's tests.
#pragma once

#include <cstdint>

#include "display/screen_image.h"

namespace talvenik::display {

// An image whose every cell differs from the same cell of the others: the
// character names the image, the attribute the place.
inline ScreenImage patternImage(char base) {
  ScreenImage image;
  for (int i = 0; i < 2000; ++i) {
    image.bytes[i * 2] = static_cast<uint8_t>(base + i % 26);
    image.bytes[i * 2 + 1] = static_cast<uint8_t>(i % 251 + 1);
  }
  return image;
}

}  // namespace talvenik::display
