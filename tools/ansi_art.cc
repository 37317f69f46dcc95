#include "tools/ansi_art.h"

#include <algorithm>
#include <cstring>

#include "display/ansi_terminal.h"
#include "platform/video_memory.h"

namespace talvenik::tools {

namespace {

constexpr size_t kSauceBytes = 128;
constexpr size_t kCommentLineBytes = 64;
constexpr char kEndOfText = 0x1A;

// The text of the art: up to Ctrl-Z, or up to the SAUCE record and the
// comment block before it.
std::string_view artText(std::string_view bytes) {
  if (const size_t end = bytes.find(kEndOfText); end != std::string_view::npos) {
    return bytes.substr(0, end);
  }
  if (!hasSauceRecord(bytes)) return bytes;
  size_t end = bytes.size() - kSauceBytes;
  const size_t commentLines = static_cast<uint8_t>(bytes[end + 104]);
  const size_t comments = 5 + commentLines * kCommentLineBytes;
  if (commentLines > 0 && end >= comments && bytes.substr(end - comments, 5) == "COMNT") {
    end -= comments;
  }
  return bytes.substr(0, end);
}

// Glyphs that show the same with foreground and background swapped.
uint8_t swappedGlyph(uint8_t glyph) {
  switch (glyph) {
    case 0xDF:
      return 0xDC;  // upper and lower half
    case 0xDC:
      return 0xDF;
    case 0xDD:
      return 0xDE;  // left and right half
    case 0xDE:
      return 0xDD;
    case 0xB0:
      return 0xB2;  // light and dark shade
    case 0xB2:
      return 0xB0;
    case 0xB1:
      return 0xB1;
    default:
      return 0;
  }
}

// One cell in iCE colours as the door's screen (blink, eight backgrounds)
// can show it.
void toDoorCell(uint8_t* cell, AnsiArtNotes* notes) {
  const uint8_t glyph = cell[0];
  const int fg = cell[1] & 0x0F;
  const int bg = (cell[1] >> 4 & 0x07) | (cell[1] & 0x80 ? 8 : 0);
  if (bg < 8) return;
  auto set = [&](uint8_t character, int foreground, int background) {
    cell[0] = character;
    cell[1] = static_cast<uint8_t>(background << 4 | foreground);
  };
  if (glyph == ' ' || glyph == 0x00 || glyph == 0xFF || fg == bg) {
    set(0xDB, bg, bg & 7);  // all background: a full block of that colour
  } else if (glyph == 0xDB) {
    set(glyph, fg, bg & 7);  // no background to see
  } else if (const uint8_t swapped = swappedGlyph(glyph); swapped != 0 && fg < 8) {
    set(swapped, bg, fg);
  } else {
    // The background's dark counterpart, as a screen without iCE colours
    // shows it; a glyph of that very colour turns bright so as not to vanish.
    set(glyph, fg == (bg & 7) ? fg | 8 : fg, bg & 7);
    ++notes->darkenedCells;
  }
}

bool anythingShown(const std::array<uint8_t, platform::kVideoBytes>& bytes) {
  for (size_t i = 0; i < bytes.size(); i += 2) {
    const uint8_t c = bytes[i];
    if ((c != ' ' && c != 0x00 && c != 0xFF) || (bytes[i + 1] & 0xF0) != 0) return true;
  }
  return false;
}

}  // namespace

bool hasSauceRecord(std::string_view fileBytes) {
  return fileBytes.size() >= kSauceBytes &&
         fileBytes.substr(fileBytes.size() - kSauceBytes, 7) == "SAUCE00";
}

Cells cellsOfAnsiArt(std::string_view fileBytes, AnsiArtNotes* notes) {
  *notes = {};
  std::array<uint8_t, platform::kVideoBytes> screen{};
  platform::VideoMemory video(screen.data());
  display::AnsiTerminal terminal(video);

  // Fed a byte at a time, so that the screen is kept as it was before the
  // first line scrolled off: the art's top, and no blank row lost to the
  // line feed after the 25th row.
  Cells cells{};
  bool full = false;
  char previous = 0;
  for (const char c : artText(fileBytes)) {
    const std::string_view bytes = c == '\n' && previous != '\r' ? "\r\n" : std::string_view(&c, 1);
    previous = c;
    if (!full && terminal.cursorRow() == platform::kScreenRows) {
      std::memcpy(cells.data(), screen.data(), cells.size());
    }
    terminal.feed(bytes);
    if (!full && terminal.linesScrolled() > 0) {
      full = true;
      // What comes after the 25th row is drawn on a clean screen to see
      // whether there is more art or only line ends and colour resets.
      for (size_t i = 0; i < screen.size(); i += 2) {
        screen[i] = ' ';
        screen[i + 1] = 0x07;
      }
    }
  }
  if (full) {
    notes->tallerThanScreen = anythingShown(screen);
  } else {
    std::memcpy(cells.data(), screen.data(), cells.size());
  }
  for (size_t i = 0; i < cells.size(); i += 2) toDoorCell(&cells[i], notes);
  return cells;
}

}  // namespace talvenik::tools
