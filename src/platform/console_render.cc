#include "platform/console_render.h"

#include <array>
#include <cstring>

#include "platform/ansi_render.h"
#include "platform/glyphs.h"
#include "platform/video_memory.h"

namespace talvenik::platform {

namespace {

// The cells of one run, colours set where they change from current.
void appendCells(std::string& out, const uint8_t* cells, int first, int length, int& current) {
  for (int cell = first; cell < first + length; ++cell) {
    const uint8_t attribute = cells[cell * 2 + 1];
    if (attribute != current) {
      const CellStyle s = styleOf(attribute);
      out += "\x1b[0;";
      if (s.blink) out += "5;";
      out += std::to_string((s.bright ? 90 : 30) + s.foreground) + ";" +
             std::to_string(40 + s.background) + "m";
      current = attribute;
    }
    out += utf8(cp437Glyph(cells[cell * 2]));
  }
}

}  // namespace

std::string ansiScreen(const uint8_t* cells) {
  std::string out;
  for (int row = 0; row < 25; ++row) {
    int current = -1;
    appendCells(out, cells, row * 80, 80, current);
    out += "\x1b[0m\n";
  }
  return out;
}

std::string ansiUpdate(const uint8_t* last, const uint8_t* next) {
  ShownTerminal shown;
  if (last != nullptr) {
    shown.cellsKnown = true;
    std::memcpy(shown.cells.data(), last, kVideoBytes);
  }
  // The watcher's terminal is of any size: nothing is inserted, since that
  // would push cells past column 80 on a wider one.
  const TerminalCapabilities terminal{.charset = Charset::kUtf8,
                                      .brightColours = true,
                                      .pendingWrap = true,
                                      .insertsCharacters = false};
  std::string out = renderFrame(shown, next, terminal);
  if (!out.empty()) out += "\x1b[0m";
  return out;
}

}  // namespace talvenik::platform
