#include "tools/ansi_art.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "display/ansi_terminal.h"
#include "platform/video_memory.h"
#include "toolbox/text.h"

namespace talvenik::tools {

namespace {

constexpr size_t kSauceBytes = 128;
constexpr size_t kCommentLineBytes = 64;
constexpr char kEndOfText = 0x1A;
constexpr char kGlyphIntroducer[] = "\x1b[=";  // ESC [ = n s: glyph n comes next
constexpr char kGlyphFinal = 's';

// SAUCE fields: offsets and sizes in the record.
constexpr size_t kTitle = 7, kTitleBytes = 35, kAuthor = 42, kAuthorBytes = 20, kGroup = 62,
                 kGroupBytes = 20, kDate = 82, kDateBytes = 8, kFileSize = 90, kDataType = 94,
                 kFileType = 95, kWidth = 96, kLines = 98, kComments = 104, kFlags = 105,
                 kFont = 106, kFontBytes = 22;
constexpr int kCharacterArt = 1;
constexpr uint8_t kIceFlag = 0x01;

// The text of the art: up to Ctrl-Z, or up to the SAUCE record and the
// comment block before it.
std::string_view artText(std::string_view bytes) {
  if (const size_t end = bytes.find(kEndOfText); end != std::string_view::npos) {
    return bytes.substr(0, end);
  }
  if (!hasSauceRecord(bytes)) return bytes;
  size_t end = bytes.size() - kSauceBytes;
  const size_t commentLines = static_cast<uint8_t>(bytes[end + kComments]);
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

// What stands for a glyph that the text cannot hold, for readers that do not
// know ESC [ = n s: a glyph that looks alike.
uint8_t standIn(uint8_t glyph) {
  switch (glyph) {
    case 0x07:
      return 0xF9;  // bullet: small bullet
    case 0x08:
    case 0x0A:
      return 0xFE;  // inverse bullet and circle: square
    case 0x09:
      return 'o';  // circle
    case 0x0C:
      return 0x0B;  // female sign: male sign
    case 0x0D:
      return 0x0E;  // note: double note
    case 0x1A:
      return 0x10;  // arrows right and left: triangles
    case 0x1B:
      return 0x11;
    default:
      return ' ';
  }
}

// The glyph of ESC [ = n s at the start of text and the sequence's length;
// length 0 where text does not start with one.
std::pair<uint8_t, size_t> glyphSequence(std::string_view text) {
  if (!text.starts_with(kGlyphIntroducer)) return {0, 0};
  int value = 0;
  size_t i = std::size(kGlyphIntroducer) - 1;
  const size_t firstDigit = i;
  while (i < text.size() && i - firstDigit < 3 && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + (text[i++] - '0');
  }
  if (i == firstDigit || i >= text.size() || text[i] != kGlyphFinal || value > 255) return {0, 0};
  return {static_cast<uint8_t>(value), i + 1};
}

uint32_t littleEndian(std::string_view bytes) {
  uint32_t value = 0;
  for (size_t i = bytes.size(); i-- > 0;) value = value << 8 | static_cast<uint8_t>(bytes[i]);
  return value;
}

void putField(std::string& record, size_t offset, size_t size, std::string_view text, char pad) {
  std::string field(text.substr(0, size));
  field.resize(size, pad);
  record.replace(offset, size, field);
}

void putNumber(std::string& record, size_t offset, size_t size, uint32_t value) {
  for (size_t i = 0; i < size; ++i) record[offset + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

// ESC [m parameters that take the colours from attribute from to to, in
// sequences that the PC's ANSI driver knows (a reset, not 22 or 25, to clear
// bright or blink).
std::string graphicsChange(uint8_t from, uint8_t to) {
  std::vector<int> parameters;
  if ((from & 0x08 && !(to & 0x08)) || (from & 0x80 && !(to & 0x80))) {
    parameters.push_back(0);
    from = 0x07;
  }
  if (to & 0x08 && !(from & 0x08)) parameters.push_back(1);
  if (to & 0x80 && !(from & 0x80)) parameters.push_back(5);
  if ((to & 0x07) != (from & 0x07)) parameters.push_back(30 + platform::kAnsiOfPc[to & 0x07]);
  if ((to & 0x70) != (from & 0x70)) parameters.push_back(40 + platform::kAnsiOfPc[to >> 4 & 0x07]);
  std::string out = "\x1b[";
  for (size_t i = 0; i < parameters.size(); ++i) {
    out += (i ? ";" : "") + std::to_string(parameters[i]);
  }
  return out + "m";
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

std::optional<SauceRecord> sauceRecordOf(std::string_view fileBytes) {
  if (!hasSauceRecord(fileBytes)) return std::nullopt;
  const std::string_view r = fileBytes.substr(fileBytes.size() - kSauceBytes);
  SauceRecord sauce;
  sauce.title = toolbox::trimTrailingBlanks(r.substr(kTitle, kTitleBytes));
  sauce.author = toolbox::trimTrailingBlanks(r.substr(kAuthor, kAuthorBytes));
  sauce.group = toolbox::trimTrailingBlanks(r.substr(kGroup, kGroupBytes));
  sauce.date = toolbox::trimTrailingBlanks(r.substr(kDate, kDateBytes));
  sauce.fileSize = littleEndian(r.substr(kFileSize, 4));
  sauce.dataType = static_cast<uint8_t>(r[kDataType]);
  sauce.fileType = static_cast<uint8_t>(r[kFileType]);
  sauce.width = static_cast<int>(littleEndian(r.substr(kWidth, 2)));
  sauce.lines = static_cast<int>(littleEndian(r.substr(kLines, 2)));
  sauce.comments = static_cast<uint8_t>(r[kComments]);
  sauce.iceColours = (static_cast<uint8_t>(r[kFlags]) & kIceFlag) != 0;
  sauce.font = toolbox::trimTrailingBlanks(r.substr(kFont, kFontBytes));
  return sauce;
}

bool isGlyphInText(uint8_t byte) {
  switch (byte) {
    case 0x00:
    case 0x07:
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0C:
    case 0x0D:
    case 0x1A:
    case 0x1B:
      return false;
    default:
      return true;
  }
}

Cells cellsOfAnsiArt(std::string_view fileBytes, AnsiArtNotes* notes) {
  *notes = {};
  const std::optional<SauceRecord> sauce = sauceRecordOf(fileBytes);
  const bool blinkIsBlink = sauce && sauce->dataType == kCharacterArt && !sauce->iceColours;
  std::array<uint8_t, platform::kVideoBytes> screen{};
  platform::VideoMemory video(screen.data());
  display::AnsiTerminal terminal(video);

  // Fed a byte at a time, so that the screen is kept as it was before the
  // first line scrolled off: the art's top, and no blank row lost to the
  // line feed after the 25th row.
  Cells cells{};
  bool full = false;
  char previous = 0;
  std::optional<uint8_t> glyphNext;  // of ESC [ = n s, for the stand-in after it
  const std::string_view text = artText(fileBytes);
  for (size_t i = 0; i < text.size(); ++i) {
    if (const auto [glyph, length] = glyphSequence(text.substr(i)); length > 0) {
      glyphNext = glyph;
      i += length - 1;
      continue;
    }
    const char c = text[i];
    const std::string_view bytes = c == '\n' && previous != '\r' ? "\r\n" : std::string_view(&c, 1);
    previous = c;
    if (!full && terminal.cursorRow() == platform::kScreenRows) {
      std::memcpy(cells.data(), screen.data(), cells.size());
    }
    const int row = terminal.cursorRow(), column = terminal.cursorColumn();
    terminal.feed(bytes);
    if (glyphNext && isGlyphInText(static_cast<uint8_t>(c))) {
      // The stand-in went where the cursor was, or to the start of the next
      // row when it wrapped first.
      const bool wrapped = terminal.cursorColumn() < column;
      const int cell = wrapped ? (terminal.cursorRow() - 1) * platform::kScreenColumns
                               : (row - 1) * platform::kScreenColumns + column - 1;
      screen[static_cast<size_t>(cell) * 2] = *glyphNext;
    }
    glyphNext.reset();
    if (!full && terminal.linesScrolled() > 0) {
      full = true;
      // What comes after the 25th row is drawn on a clean screen to see
      // whether there is more art or only line ends and colour resets.
      for (size_t k = 0; k < screen.size(); k += 2) {
        screen[k] = ' ';
        screen[k + 1] = 0x07;
      }
    }
  }
  if (full) {
    notes->tallerThanScreen = anythingShown(screen);
  } else {
    std::memcpy(cells.data(), screen.data(), cells.size());
  }
  if (!blinkIsBlink) {
    for (size_t i = 0; i < cells.size(); i += 2) toDoorCell(&cells[i], notes);
  }
  return cells;
}

std::string ansiArtOfCells(const Cells& cells, const SauceRecord& sauce) {
  constexpr int kColumns = platform::kScreenColumns, kRows = platform::kScreenRows;
  constexpr uint8_t kPlain = 0x07;  // what the reader's screen starts with
  auto glyphAt = [&](int row, int column) { return cells[(row * kColumns + column) * 2]; };
  auto attributeAt = [&](int row, int column) { return cells[(row * kColumns + column) * 2 + 1]; };
  std::string text = "\x1b[0m";
  uint8_t attribute = kPlain;
  bool previousFull = false;
  for (int row = 0; row < kRows; ++row) {
    int end = kColumns;
    while (end > 0 && glyphAt(row, end - 1) == ' ' && attributeAt(row, end - 1) == kPlain) --end;
    // A line end right after a full row is one line end to a terminal that
    // wraps with the next character and two to one that wraps at once (and
    // to most art readers): an empty row there gets its first blank.
    if (previousFull && end == 0 && row < kRows - 1) end = 1;
    previousFull = end == kColumns;
    for (int column = 0; column < end; ++column) {
      if (attributeAt(row, column) != attribute) {
        text += graphicsChange(attribute, attributeAt(row, column));
        attribute = attributeAt(row, column);
      }
      const uint8_t glyph = glyphAt(row, column);
      if (!isGlyphInText(glyph)) {
        text += kGlyphIntroducer + std::to_string(glyph) + kGlyphFinal;
        text += static_cast<char>(standIn(glyph));
      } else {
        text += static_cast<char>(glyph);
      }
    }
    // The rest of a short row is blank grey on black, as the reader has it.
    if (end < kColumns && attribute != kPlain) {
      text += "\x1b[0m";
      attribute = kPlain;
    }
    if (end < kColumns && row < kRows - 1) text += "\r\n";
  }
  if (attribute != kPlain) text += "\x1b[0m";

  std::string record(kSauceBytes, '\0');
  putField(record, 0, 7, "SAUCE00", ' ');
  putField(record, kTitle, kTitleBytes, sauce.title, ' ');
  putField(record, kAuthor, kAuthorBytes, sauce.author, ' ');
  putField(record, kGroup, kGroupBytes, sauce.group, ' ');
  putField(record, kDate, kDateBytes, sauce.date, ' ');
  putNumber(record, kFileSize, 4, static_cast<uint32_t>(text.size()));
  record[kDataType] = kCharacterArt;
  record[kFileType] = 1;  // ANSI
  putNumber(record, kWidth, 2, kColumns);
  putNumber(record, kLines, 2, kRows);
  putField(record, kFont, kFontBytes, sauce.font, '\0');
  return text + kEndOfText + record;
}

}  // namespace talvenik::tools
