// The screens the client draws its game with, the same as the door's
// default installation (the build copies them in): the play graphics (the
// direction arrows and the help box), the win screen, the closing screen and the title.
#pragma once

#include <string_view>

namespace talvenik::client {

// Each a whole screen image file: 7-byte header, then 4000 bytes of cells.
std::string_view embeddedFile_UTIL1_TB();  // play graphics
std::string_view embeddedFile_UTIL2_TB();  // win screen
std::string_view embeddedFile_UTIL3_TB();  // closing screen
std::string_view embeddedFile_UTIL4_TB();  // title

}  // namespace talvenik::client
