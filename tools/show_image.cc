// Prints the door's files to a terminal in colour: screen images (FDh
// header) as the 80 x 25 screen they show, text files such as the score
// bulletins and their templates as CP437 text with their ANSI codes.
//
//   show_image FILE...
#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "display/screen_image.h"
#include "platform/console_render.h"

namespace {

std::string showScreenImage(std::string_view data) {
  std::string cells;
  for (int i = 0; i < 2000; ++i) cells += " \x07";
  const size_t n = std::min(data.size(), cells.size());
  cells.replace(0, n, data.substr(0, n));
  return talvenik::platform::ansiScreen(reinterpret_cast<const uint8_t*>(cells.data()));
}

std::string showText(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    if (b == '\r') continue;
    if (b == '\n' || b == 0x1B || (b >= 0x20 && b < 0x7F)) {
      out += c;
    } else {
      out += talvenik::platform::utf8(talvenik::platform::cp437Glyph(b));
    }
  }
  return out + "\x1b[0m\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: show_image FILE...\n";
    return 2;
  }
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::cerr << "show_image: cannot read " << argv[i] << "\n";
      status = 1;
      continue;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    using talvenik::display::ScreenImageFault;
    const talvenik::display::DecodedScreenImage image = talvenik::display::decodeScreenImage(bytes);
    if (image.fault == ScreenImageFault::kCutShort) {
      std::cerr << "show_image: " << argv[i] << ": "
                << talvenik::display::screenImageFaultText(image.fault) << "\n";
      status = 1;
      continue;
    }
    std::cout << (image.ok() ? showScreenImage(image.data) : showText(bytes)) << std::flush;
  }
  return status;
}
