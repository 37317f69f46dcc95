#include "platform/ansi_render.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/glyphs.h"

namespace talvenik::platform {

namespace {

// Cells that already look right are written again, rather than jumped over,
// only across gaps up to this long: beyond it a jump is always shorter.
constexpr int kMaxRewrite = 12;

constexpr int kLastRow = kScreenRows - 1;
constexpr int kLastColumn = kScreenColumns - 1;

bool isBlank(uint8_t character) { return character == 0 || character == ' ' || character == 0xFF; }
bool isFullBlock(uint8_t character) { return character == 0xDB; }
int backgroundOf(int attribute) { return (attribute >> 4) & 7; }

std::string csi(int n, char final) {
  return n == 1 ? std::string("\x1b[") + final : "\x1b[" + std::to_string(n) + final;
}

// How SGR shows attributes on the terminal (TerminalCapabilities).
struct PenStyle {
  bool bright = false;
  bool colours = true;
  bool exact = false;  // TerminalCapabilities::exactCells
};

// A PC attribute as a terminal without colours shows it: intensity, blink
// and reverse video for a black foreground on a background.
uint8_t monochromeAttribute(uint8_t attribute) {
  const bool reverse = (attribute & 0x70) != 0 && (attribute & 0x07) == 0;
  return static_cast<uint8_t>((attribute & 0x88) | (reverse ? 0x70 : 0x07));
}

// The shortest SGR that takes the terminal's colours from pen (-1 unknown)
// to want; empty when they are the same.
std::string sgrTo(int pen, int want, PenStyle style) {
  if (pen == want) return "";
  const CellStyle w = styleOf(static_cast<uint8_t>(want));
  const bool bright = style.bright && style.colours;
  const int foreground = (bright && w.bright ? 90 : 30) + w.foreground;
  const bool reverse = !style.colours && w.background != 0;
  std::string reset = "0";
  if (w.bright && !bright) reset += ";1";
  if (w.blink) reset += ";5";
  if (reverse) reset += ";7";
  if (style.colours && (foreground != 37 || style.exact)) {
    reset += ";" + std::to_string(foreground);
  }
  if (style.colours && (w.background != 0 || style.exact)) {
    reset += ";4" + std::to_string(w.background);
  }
  std::string best = reset;
  // Bold, blink and reverse cannot be turned off one by one on an ANSI-BBS
  // terminal.
  const bool offNeeded = pen < 0 || (!bright && (pen & 0x08) && !(want & 0x08)) ||
                         ((pen & 0x80) && !(want & 0x80)) ||
                         (!style.colours && (pen & 0x70) != 0 && !reverse);
  if (!offNeeded) {
    const CellStyle p = styleOf(static_cast<uint8_t>(pen));
    const int penForeground = (bright && p.bright ? 90 : 30) + p.foreground;
    std::string delta;
    auto add = [&delta](const std::string& part) { delta += (delta.empty() ? "" : ";") + part; };
    if (w.bright && !p.bright && !bright) add("1");
    if (w.blink && !p.blink) add("5");
    if (reverse && p.background == 0) add("7");
    if (style.colours && foreground != penForeground) add(std::to_string(foreground));
    if (style.colours && w.background != p.background) add("4" + std::to_string(w.background));
    if (delta.size() < best.size()) best = delta;
  }
  return "\x1b[" + best + "m";
}

// The pen a cell is drawn with: its own attribute, or for a blank (a full
// block) any pen of its background (foreground) when that costs less.
int penFor(int pen, uint8_t character, uint8_t attribute, PenStyle bright) {
  if (pen < 0 || bright.exact) return attribute;
  int alternative = attribute;
  if (isBlank(character)) alternative = (pen & ~0x70) | (attribute & 0x70);
  if (isFullBlock(character)) alternative = (pen & 0x70) | (attribute & 0x8F);
  if (alternative == pen) return pen;
  return sgrTo(pen, alternative, bright).size() < sgrTo(pen, attribute, bright).size() ? alternative
                                                                                       : attribute;
}

// The bytes of a character as sent (cellAsSent).
std::string glyphBytes(uint8_t character, Charset charset) {
  if (charset == Charset::kUtf8) return utf8(cp437Glyph(character));
  return std::string(1, static_cast<char>(character));
}

// Printable ASCII for each CP437 character: its look or its letter.
constexpr char kAsciiLookAlike[] =
    " oO****.#o#o+dd*"  // 00..0F
    "><|!PS-|^v><L-^v"  // 10..1F
    // 20..7F: ASCII itself, and the house as a roof
    " !\"#$%&'()*+,-./"
    "0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~^"
    "CueaaaaceeeiiiAA"   // 80..8F
    "EaAooouuyOUcLYPf"   // 90..9F
    "aiounNao?--%%!<>"   // A0..AF
    " #:|++++++|+++++"   // B0..BF
    "++++-++++++++=++"   // C0..CF
    "+++++++++++ _[]^"   // D0..DF
    "aBGnEoutOOOd8oen"   // E0..EF
    "=+><()/~o..vn2# ";  // F0..FF
static_assert(sizeof kAsciiLookAlike == 257, "one look-alike for each CP437 character");

// A printable CP437 look-alike for a character of the control range.
uint8_t controlLookAlike(uint8_t character) {
  switch (character) {
    case 0x07:  // bullet
      return 0xF9;
    case 0x08:  // inverse bullet
    case 0x0A:  // inverse circle
      return 0xDB;
    case 0x16:  // thick bar
      return 0xDC;
    case 0x1C:  // right angle
      return 0xC0;
    default:
      return static_cast<uint8_t>(kAsciiLookAlike[character]);
  }
}

// The cursor and colours of the terminal as the bytes so far leave them.
struct Head {
  int row = -1;  // -1 unknown
  int column = 0;
  bool exact = false;
  int pen = -1;
};

// The longest move of a row's cells tried with deleting or inserting
// characters: a tile's slide is a few columns.
constexpr int kMaxShift = 12;

// Bytes under way for one frame. A small value: alternatives are tried on
// copies (with an output of their own) and the shorter is kept.
struct FrameWriter {
  const uint8_t* before;  // what the terminal showed when the frame began
  const uint8_t* next;    // the frame's cells as sent
  Charset charset;
  bool cornerScrolls;  // the screen's last cell is the terminal's
  bool inserts;        // inserted characters push cells off the terminal
  PenStyle bright;     // how SGR shows attributes
  bool backColourErase;
  // The part of the screen the terminal shows (all of it from 80 x 25 on);
  // a smaller terminal's own last cell is never written unless it holds a
  // pending wrap.
  int rows;
  int columns;
  bool lastCellScrolls;
  Head h;
  std::string out;

  FrameWriter trial() const {
    FrameWriter copy = *this;
    copy.out.clear();
    return copy;
  }
  void take(FrameWriter&& other) {
    out += other.out;
    h = other.h;
  }

  void penTo(int pen) {
    out += sgrTo(h.pen, pen, bright);
    h.pen = pen;
  }

  // The cheapest way to the cell; printing: the next step writes a
  // character (which goes to the print position even when it is not exact).
  std::string moveTo(int row, int column, bool printing) const {
    if (h.row == row && h.column == column && (printing || h.exact)) return "";
    std::string best = "\x1b[";
    if (row > 0 || column > 0) best += std::to_string(row + 1);
    if (column > 0) best += ";" + std::to_string(column + 1);
    best += "H";
    if (h.row < 0 || !h.exact) return best;
    std::string vertical;
    if (row < h.row) vertical = csi(h.row - row, 'A');
    if (row > h.row) vertical = csi(row - h.row, 'B');
    std::string horizontal;
    if (column > h.column) horizontal = csi(column - h.column, 'C');
    if (column < h.column) {
      const int back = h.column - column;
      horizontal = back <= 3 ? std::string(static_cast<size_t>(back), '\b') : csi(back, 'D');
    }
    for (const std::string& candidate :
         {vertical + horizontal, "\r" + vertical + (column > 0 ? csi(column, 'C') : "")}) {
      if (candidate.size() < best.size()) best = candidate;
    }
    return best;
  }

  void jump(int row, int column, bool printing) {
    const std::string bytes = moveTo(row, column, printing);
    if (bytes.empty()) return;
    out += bytes;
    h.row = row;
    h.column = column;
    h.exact = true;
  }

  // Writes the character and attribute at the print position.
  void put(uint8_t character, uint8_t attribute) {
    penTo(penFor(h.pen, character, attribute, bright));
    out += glyphBytes(character, charset);
    if (++h.column == columns) {
      // Where the cursor is now depends on the terminal's wrapping and
      // width: the next step is an absolute position.
      h.row = -1;
      h.column = 0;
      h.exact = false;
    } else {
      h.exact = true;
    }
  }

  void putCell(int row, int column) {
    const int cell = row * kScreenColumns + column;
    put(next[cell * 2], next[cell * 2 + 1]);
  }

  // The cell, reached by a jump or by writing again the cells before it on
  // its row (they look right already), whichever is shorter.
  void writeCell(int row, int column) {
    FrameWriter jumped = trial();
    jumped.jump(row, column, true);
    jumped.putCell(row, column);
    if (h.row == row && h.column < column && column - h.column <= kMaxRewrite) {
      FrameWriter again = trial();
      for (int c = h.column; c <= column; ++c) again.putCell(row, c);
      if (again.out.size() <= jumped.out.size()) {
        take(std::move(again));
        return;
      }
    }
    take(std::move(jumped));
  }

  // Blanks the row from column on in the background by erasing to the end
  // of the line: it never moves the cursor, so it is safe in the corner too.
  void eraseFrom(int row, int column, int background) {
    jump(row, column, false);
    penTo(penFor(h.pen, ' ', static_cast<uint8_t>(background << 4 | 0x07), bright));
    out += "\x1b[K";
  }

  // The corner's character written into column 79 and pushed into column 80
  // by an inserted blank, then column 79's own character.
  void insertIntoCorner() {
    const int corner = kLastRow * kScreenColumns + kLastColumn;
    jump(kLastRow, kLastColumn - 1, true);
    put(next[corner * 2], next[corner * 2 + 1]);
    out += "\b\x1b[@";
    h.column = kLastColumn - 1;
    putCell(kLastRow, kLastColumn - 1);
  }

  bool same(const uint8_t* shown, const uint8_t* wanted) const {
    if (bright.exact) return shown[0] == wanted[0] && shown[1] == wanted[1];
    return sameLook(shown[0], shown[1], wanted[0], wanted[1]);
  }

  // The cells of the row that look different from shownRow (its 80 cells
  // on the terminal; null: nothing known), by the shorter of two plans:
  // each cell written, or the row's blank end erased.
  void writeRowFrom(int row, const uint8_t* shownRow) {
    const uint8_t* rowCells = next + row * kScreenColumns * 2;
    int changed[kScreenColumns];
    int count = 0;
    for (int c = 0; c < columns; ++c) {
      if (lastCellScrolls && row == rows - 1 && c == columns - 1) break;
      if (shownRow == nullptr || !same(shownRow + c * 2, rowCells + c * 2)) changed[count++] = c;
    }
    if (count == 0) return;
    // Where the row's blank end begins (80: none), black unless an erase
    // fills with the colours in effect.
    const int tailBackground = backColourErase && isBlank(rowCells[kLastColumn * 2])
                                   ? backgroundOf(rowCells[kLastColumn * 2 + 1])
                                   : 0;
    int tail = kScreenColumns;
    while (tail > 0 && isBlank(rowCells[(tail - 1) * 2]) &&
           backgroundOf(rowCells[(tail - 1) * 2 + 1]) == tailBackground) {
      --tail;
    }
    const int last = changed[count - 1];
    const bool corner = cornerScrolls && row == kLastRow && last == kLastColumn;
    const bool cornerBlank = !bright.exact && tail <= kLastColumn;

    // The corner (and column 79, for an insert into the corner) last.
    const int lastWritten = !corner                   ? kScreenColumns
                            : cornerBlank || !inserts ? kLastColumn
                                                      : kLastColumn - 1;
    FrameWriter each = trial();
    for (int i = 0; i < count && changed[i] < lastWritten; ++i) each.writeCell(row, changed[i]);
    if (corner) {
      // Without inserts a corner that is not blank keeps what it showed.
      if (cornerBlank) {
        each.eraseFrom(row, kLastColumn, tailBackground);
      } else if (inserts) {
        each.insertIntoCorner();
      }
    }
    if (!bright.exact && tail < kScreenColumns && last >= tail) {
      FrameWriter erased = trial();
      int i = 0;
      for (; i < count && changed[i] < tail; ++i) erased.writeCell(row, changed[i]);
      erased.eraseFrom(row, changed[i], tailBackground);
      if (erased.out.size() < each.out.size()) {
        take(std::move(erased));
        return;
      }
    }
    take(std::move(each));
  }

  // The row's cells moved by shift columns (left when positive) from column
  // on, by deleting or inserting characters there, then the rest as
  // writeRowFrom. The blanks that come in are black: the pen's background is
  // made black first, for the terminals that fill with it.
  void shiftRow(int row, int column, int shift) {
    const uint8_t* shownRow = before + row * kScreenColumns * 2;
    if (h.pen < 0 || backgroundOf(h.pen) != 0) penTo(penFor(h.pen, ' ', 0x07, bright));
    jump(row, column, false);
    out += csi(shift > 0 ? shift : -shift, shift > 0 ? 'P' : '@');
    uint8_t moved[kScreenColumns * 2];
    for (int c = 0; c < kScreenColumns; ++c) {
      const int from = c < column ? c : c + shift;
      const bool inside = from >= column && from < kScreenColumns;
      moved[c * 2] = c < column || inside ? shownRow[from * 2] : ' ';
      moved[c * 2 + 1] = c < column || inside ? shownRow[from * 2 + 1] : 0x07;
    }
    writeRowFrom(row, moved);
  }

  // The row by writeRowFrom, or moved first (shiftRow) when a stretch of it
  // is the terminal's row moved sideways and that comes out shorter.
  void writeRow(int row) {
    const uint8_t* shownRow = before == nullptr ? nullptr : before + row * kScreenColumns * 2;
    const uint8_t* rowCells = next + row * kScreenColumns * 2;
    auto looksAs = [&](int nextColumn, int shownColumn) {
      return shownColumn >= 0 && shownColumn < kScreenColumns &&
             sameLook(shownRow[shownColumn * 2], shownRow[shownColumn * 2 + 1],
                      rowCells[nextColumn * 2], rowCells[nextColumn * 2 + 1]);
    };
    FrameWriter best = trial();
    best.writeRowFrom(row, shownRow);
    if (best.out.empty()) return;
    // Nothing known, a fill that cannot be relied on or cells that come in
    // from past the terminal's edge: no moves.
    if (shownRow == nullptr || bright.exact || columns < kScreenColumns) {
      take(std::move(best));
      return;
    }
    for (int shift = -kMaxShift; shift <= kMaxShift; ++shift) {
      if (shift == 0 || (shift < 0 && !inserts)) continue;
      // The first changed cell that the move puts right, and how many.
      int column = -1;
      int gained = 0;
      for (int c = 0; c < kScreenColumns; ++c) {
        if (looksAs(c, c) || !looksAs(c, c + shift)) continue;
        if (column < 0) column = c;
        ++gained;
      }
      if (gained < 3) continue;
      // An insert's blanks go before the stretch it moves.
      if (shift < 0) column = std::max(0, column + shift);
      FrameWriter moved = trial();
      moved.shiftRow(row, column, shift);
      if (moved.out.size() < best.out.size()) best = std::move(moved);
    }
    take(std::move(best));
  }

  void writeRows() {
    for (int row = 0; row < rows; ++row) writeRow(row);
  }
};

// Clears the whole terminal black, leaving blank the cells that the frame's
// writer starts from; the cursor is then unknown (ANSI.SYS homes it, a
// VT100 does not).
std::string clearScreen(Head& h, std::array<uint8_t, kVideoBytes>& cleared, PenStyle bright) {
  const uint8_t blank = 0x07;
  const int pen = h.pen >= 0 ? penFor(h.pen, ' ', blank, bright) : blank;
  std::string out = sgrTo(h.pen, pen, bright) + "\x1b[2J";
  h = Head{-1, 0, false, pen};
  for (int cell = 0; cell < kScreenCells; ++cell) {
    cleared[cell * 2] = ' ';
    cleared[cell * 2 + 1] = blank;
  }
  return out;
}

}  // namespace

uint8_t cp437Byte(uint8_t character) {
  switch (character) {
    case 0x00:
      return ' ';
    case 0x07:  // bullet
      return 0xF9;
    case 0x08:  // inverse bullet
    case 0x0A:  // inverse circle
      return 0xDB;
    case 0x09:  // circle
      return 'o';
    case 0x0C:  // female sign
      return '+';
    case 0x0D:  // note
      return 0x0E;
    case 0x1B:  // left arrow
      return '<';
    case 0x7F:  // house
      return '^';
    default:
      return character;
  }
}

SentCell cellAsSent(uint8_t character, uint8_t attribute, Charset charset) {
  switch (charset) {
    case Charset::kUtf8:
      return {character, attribute};
    case Charset::kCp437:
      return {cp437Byte(character), attribute};
    case Charset::kCp437NoControlGlyphs:
      if (character < 0x20 || character == 0x7F) return {controlLookAlike(character), attribute};
      return {character, attribute};
    case Charset::kAscii:
      break;
  }
  // A block or a dense shade looks most like its foreground's colour, and
  // a light shade like its background's.
  const auto foregroundAsBackground = static_cast<uint8_t>((attribute & 0x07) << 4 | 0x07);
  if (character == 0xDB || character == 0xB2) return {' ', foregroundAsBackground};
  return {static_cast<uint8_t>(kAsciiLookAlike[character]), attribute};
}

std::string textForTerminal(std::string_view cp437Text, Charset charset) {
  std::string out;
  for (const char c : cp437Text) {
    out += glyphBytes(cellAsSent(static_cast<uint8_t>(c), 0x07, charset).character, charset);
  }
  return out;
}

bool sameLook(uint8_t character1, uint8_t attribute1, uint8_t character2, uint8_t attribute2) {
  if (isBlank(character1) && isBlank(character2)) {
    return backgroundOf(attribute1) == backgroundOf(attribute2);
  }
  if (isFullBlock(character1) && isFullBlock(character2)) {
    return (attribute1 & 0x8F) == (attribute2 & 0x8F);
  }
  return character1 == character2 && attribute1 == attribute2;
}

std::string renderFrame(ShownTerminal& shown, const uint8_t* frame,
                        const TerminalCapabilities& terminal) {
  std::array<uint8_t, kVideoBytes> sent;
  for (int cell = 0; cell < kScreenCells; ++cell) {
    const SentCell c = cellAsSent(frame[cell * 2], frame[cell * 2 + 1], terminal.charset);
    sent[cell * 2] = c.character;
    sent[cell * 2 + 1] = terminal.colours ? c.attribute : monochromeAttribute(c.attribute);
  }
  const uint8_t* next = sent.data();
  const Head start{shown.row, shown.column, shown.cursorExact, shown.pen};
  const PenStyle style{terminal.brightColours, terminal.colours, terminal.exactCells};
  const bool cornerScrolls =
      !terminal.pendingWrap && shown.rows <= kScreenRows && shown.columns <= kScreenColumns;
  // Inserts push cells past column 80, where a wider terminal keeps them
  // for a later deletion to pull back.
  const bool inserts = terminal.insertsCharacters && shown.columns <= kScreenColumns;
  const int rows = std::min(shown.rows, kScreenRows);
  const int columns = std::min(shown.columns, kScreenColumns);
  const bool small = rows < kScreenRows || columns < kScreenColumns;
  auto writerFrom = [&](const uint8_t* before) {
    return FrameWriter{before,
                       next,
                       terminal.charset,
                       cornerScrolls,
                       inserts,
                       style,
                       terminal.backColourErase,
                       rows,
                       columns,
                       small && !terminal.pendingWrap,
                       start,
                       {}};
  };
  std::optional<FrameWriter> changed;
  if (shown.cellsKnown) {
    changed.emplace(writerFrom(shown.cells.data()));
    changed->writeRows();
  }
  // A frame drawn from a clear sends the clear and at least a byte for each
  // cell that is not a blank: a difference no longer than that is taken
  // without drawing the frame from a clear (the common case of a small change).
  // With exact cells the clear only cleans a wider terminal's rest: every
  // cell is written after it.
  std::array<uint8_t, kVideoBytes> cleared;
  FrameWriter fromClear = writerFrom(terminal.exactCells ? nullptr : cleared.data());
  fromClear.out = clearScreen(fromClear.h, cleared, style);
  size_t leastFromClear = fromClear.out.size();
  for (int cell = 0; cell < kScreenCells; ++cell) {
    if (!isBlank(next[cell * 2])) ++leastFromClear;
  }
  FrameWriter result = std::move(fromClear);
  if (changed && changed->out.size() <= leastFromClear) {
    result = std::move(*changed);
  } else {
    result.writeRows();
    // A frame that is mostly new blanks may come out shorter from a clear.
    if (changed && changed->out.size() <= result.out.size()) result = std::move(*changed);
  }
  // Every cell now looks as in next.
  std::memcpy(shown.cells.data(), next, shown.cells.size());
  shown.cellsKnown = true;
  shown.row = result.h.row;
  shown.column = result.h.column;
  shown.cursorExact = result.h.exact;
  shown.pen = result.h.pen;
  return std::move(result.out);
}

std::string renderFrame(ShownTerminal& shown, const uint8_t* frame, Charset charset) {
  return renderFrame(shown, frame, TerminalCapabilities{.charset = charset});
}

}  // namespace talvenik::platform
