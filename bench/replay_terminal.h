// A model of an 80 x 25 ANSI terminal for the bench to replay what each
// side sent: CP437 bytes or UTF-8 decoded back to CP437, the wrap at once
// after the last column (auto margins without the VT100's pending wrap, as
// the ansi terminal description says), back-colour erase, and the control
// sequences of that description that ncurses may choose: cursor moves and
// positions (also by row or column alone), erasing in line and display, erasing, inserting and
// deleting characters and lines, scrolling, repeating the last character, colours, bold and blink.
// A sequence it does not know is counted, so that a replay that cannot be trusted says so.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console_render.h"
#include "platform/video_memory.h"

namespace talvenik::bench {

// Nothing is buffered as text: the state, the parameters and a half-decoded character live in
// fields, so a replay may split the bytes between feed calls at any point.
class ReplayTerminal {
 public:
  // Blanks must be written here, because the zeroed array would otherwise hold character 0 with
  // attribute 0 instead of a space in 0x07.
  explicit ReplayTerminal(bool utf8) : utf8_(utf8) {
    for (int cell = 0; cell < platform::kScreenCells; ++cell) set(cell, ' ', 0x07);
  }

  void feed(std::string_view bytes) {
    for (const char c : bytes) feedByte(static_cast<uint8_t>(c));
  }

  // Row by row, two bytes a cell, character then attribute. The pointer leads into this object, so
  // a later feed changes what it shows.
  const uint8_t* cells() const { return cells_.data(); }
  // Counts lines moved up, whether by a line feed, a wrap on the bottom row or CSI S; scrolling
  // down is not counted.
  int scrolls() const { return scrolls_; }
  // Sequences the model does not know, and the first of them.
  int unknown() const { return unknown_; }
  const std::string& firstUnknown() const { return firstUnknown_; }

 private:
  static constexpr int kRows = platform::kScreenRows;
  static constexpr int kColumns = 80;

  void set(int cell, uint8_t character, uint8_t attribute) {
    cells_[cell * 2] = character;
    cells_[cell * 2 + 1] = attribute;
  }
  // Keeps only the pen's background and drops bold and blink: pen 0x9E gives 0x17.
  uint8_t blank() const { return static_cast<uint8_t>((pen_ & 0x70) | 0x07); }
  void clear(int from, int to) {  // cells [from, to)
    for (int cell = from; cell < to; ++cell) set(cell, ' ', blank());
  }

  void noteUnknown(const std::string& what) {
    if (unknown_++ == 0) firstUnknown_ = what;
  }

  // The sequence states are tested before controls and UTF-8, so a byte that belongs to a sequence
  // is never drawn.
  void feedByte(uint8_t b) {
    if (state_ == kEscape) {
      if (b == '[') {
        state_ = kSequence;
        params_.clear();
      } else if (b == '(' || b == ')' || b == '*' || b == '+') {
        state_ = kDesignate;  // a character set for G0..G3: one more byte
      } else {
        state_ = kText;
        noteUnknown(std::string("ESC ") + static_cast<char>(b));
      }
      return;
    }
    if (state_ == kDesignate) {
      state_ = kText;
      return;
    }
    if (state_ == kSequence) {
      // A byte from 0x40 to 0x7E ends the sequence and selects the action; digits, semicolons and
      // a leading '?' are collected until then.
      if (b >= 0x40 && b <= 0x7E) {
        state_ = kText;
        control(static_cast<char>(b));
      } else {
        params_ += static_cast<char>(b);
      }
      return;
    }
    // The lead byte sets how many bytes follow and gives the top bits; each later byte adds six.
    // E2 95 90 starts with code 2 and need 2, goes to 0x95, then to 0x2550, and only then is a
    // cell drawn.
    if (utf8_ && b >= 0x80) {
      if (b >= 0xC0) {
        need_ = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
        code_ = b & (b >= 0xF0 ? 0x07 : b >= 0xE0 ? 0x0F : 0x1F);
        return;
      }
      code_ = code_ << 6 | (b & 0x3F);
      if (--need_ > 0) return;
      put(cp437Of(code_));
      return;
    }
    switch (b) {
      case 0x1B:
        state_ = kEscape;
        return;
      case '\r':
        column_ = 0;
        return;
      // Moves down only; the column returns to 0 by a separate '\r'.
      case '\n':
        lineFeed();
        return;
      case '\b':
        column_ = std::max(0, column_ - 1);
        return;
      case 0x07:
        return;
      default:
        break;
    }
    // In CP437 mode the remaining low bytes are drawn as characters; in UTF-8 mode they are
    // counted as unknown.
    if (utf8_ && b < 0x20) {
      noteUnknown("control " + std::to_string(b));
      return;
    }
    put(b);
  }

  // The lowest matching CP437 code wins. A character without one becomes '?' and does not raise
  // the unknown count.
  static uint8_t cp437Of(char32_t code) {
    for (int c = 0; c < 256; ++c) {
      if (platform::cp437Glyph(static_cast<uint8_t>(c)) == code) return static_cast<uint8_t>(c);
    }
    return '?';
  }

  void lineFeed() {
    if (row_ < kRows - 1) {
      ++row_;
      return;
    }
    scrollUp(1);
  }
  void scrollUp(int n) {
    for (int i = 0; i < n; ++i) {
      ++scrolls_;
      std::copy(cells_.begin() + kColumns * 2, cells_.end(), cells_.begin());
      clear((kRows - 1) * kColumns, kRows * kColumns);
    }
  }
  void scrollDown(int n) {
    for (int i = 0; i < n; ++i) {
      // The destination overlaps the source at higher addresses, so the copy must run from the
      // end; a forward copy would overwrite rows before they are read.
      std::copy_backward(cells_.begin(), cells_.end() - kColumns * 2, cells_.end());
      clear(0, kColumns);
    }
  }

  // The cursor moves on at once, so a character in the bottom right cell scrolls the screen
  // immediately.
  void put(uint8_t character) {
    set(row_ * kColumns + column_, character, static_cast<uint8_t>(pen_));
    last_ = character;
    if (column_ < kColumns - 1) {
      ++column_;
    } else {
      column_ = 0;
      lineFeed();
    }
  }

  // For "5;10", index 1 gives 10. A missing or empty field gives the fallback, but an explicit 0
  // is returned as 0.
  int param(size_t index, int fallback) const {
    size_t start = 0;
    for (size_t i = 0; i < index; ++i) {
      start = params_.find(';', start);
      if (start == std::string::npos) return fallback;
      ++start;
    }
    const size_t end = params_.find(';', start);
    const std::string p = params_.substr(start, end == std::string::npos ? end : end - start);
    return p.empty() ? fallback : std::stoi(p);
  }

  // Lines [row, kRows) move down n, blank lines come in at row; or up.
  void insertLines(int n) {
    // Runs from the bottom up so that each source row is read before it is overwritten. With the
    // cursor on row 3 and n 2, row 5 takes row 3, and rows 3 and 4 become blank.
    for (int r = kRows - 1; r >= row_; --r) {
      for (int c = 0; c < kColumns; ++c) {
        const int from = r - n;
        if (from >= row_) {
          set(r * kColumns + c, cells_[(from * kColumns + c) * 2],
              cells_[(from * kColumns + c) * 2 + 1]);
        } else {
          set(r * kColumns + c, ' ', blank());
        }
      }
    }
  }
  void deleteLines(int n) {
    // Top down for the same reason, since here the sources lie below.
    for (int r = row_; r < kRows; ++r) {
      for (int c = 0; c < kColumns; ++c) {
        const int from = r + n;
        if (from < kRows) {
          set(r * kColumns + c, cells_[(from * kColumns + c) * 2],
              cells_[(from * kColumns + c) * 2 + 1]);
        } else {
          set(r * kColumns + c, ' ', blank());
        }
      }
    }
  }

  void control(char final) {
    if (!params_.empty() && params_[0] == '?') return;  // modes: the cursor's visibility
    // An explicit 0 counts as 1 for moves and repeats. Cases where 0 has its own meaning read
    // param themselves.
    const int n = std::max(1, param(0, 1));
    const int here = row_ * kColumns + column_;
    const int lineStart = row_ * kColumns;
    switch (final) {
      case 'm':
        graphics();
        break;
      case 'H':
      case 'f':
        // Positions arrive counted from 1: "5;10" becomes row_ 4, column_ 9. Values outside the
        // screen stop at its edge.
        row_ = std::clamp(param(0, 1), 1, kRows) - 1;
        column_ = std::clamp(param(1, 1), 1, kColumns) - 1;
        break;
      case 'A':
        row_ = std::max(0, row_ - n);
        break;
      case 'B':
        row_ = std::min(kRows - 1, row_ + n);
        break;
      case 'C':
        column_ = std::min(kColumns - 1, column_ + n);
        break;
      case 'D':
        column_ = std::max(0, column_ - n);
        break;
      case 'G':
        column_ = std::clamp(param(0, 1), 1, kColumns) - 1;
        break;
      case 'd':
        row_ = std::clamp(param(0, 1), 1, kRows) - 1;
        break;
      case 'K':
        if (param(0, 0) == 0) clear(here, lineStart + kColumns);
        // The end is exclusive, so here + 1 includes the cursor's own cell.
        if (param(0, 0) == 1) clear(lineStart, here + 1);
        if (param(0, 0) == 2) clear(lineStart, lineStart + kColumns);
        break;
      case 'J':
        if (param(0, 0) == 0) clear(here, platform::kScreenCells);
        if (param(0, 0) == 1) clear(0, here + 1);
        if (param(0, 0) == 2) clear(0, platform::kScreenCells);
        break;
      case 'X':
        clear(here, std::min(here + n, lineStart + kColumns));
        break;
      case '@':
        // Right to left, to read each cell before it is replaced. At column 10 with n 3, column 13
        // takes column 10, columns 10 to 12 become blank, and what passes column 79 is lost.
        for (int c = kColumns - 1; c >= column_; --c) {
          const int cell = lineStart + c;
          if (c - n >= column_) {
            set(cell, cells_[(cell - n) * 2], cells_[(cell - n) * 2 + 1]);
          } else {
            set(cell, ' ', blank());
          }
        }
        break;
      case 'P':
        for (int c = column_; c < kColumns; ++c) {
          const int cell = lineStart + c;
          if (c + n < kColumns) {
            set(cell, cells_[(cell + n) * 2], cells_[(cell + n) * 2 + 1]);
          } else {
            set(cell, ' ', blank());
          }
        }
        break;
      case 'L':
        insertLines(n);
        break;
      case 'M':
        deleteLines(n);
        break;
      case 'S':
        scrollUp(n);
        break;
      case 'T':
        scrollDown(n);
        break;
      case 'b':
        // Goes through put, so repeats use the current pen and wrap or scroll like sent text.
        for (int i = 0; i < n; ++i) put(last_);
        break;
      default:
        noteUnknown("CSI " + params_ + final);
        break;
    }
  }

  void graphics() {
    // ANSI numbers have red in bit 0 and blue in bit 2, PC attributes the reverse: 31 gives
    // foreground 4, 44 gives background 1.
    static constexpr int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    // Empty parameters still count as one, which reads as 0 and resets the pen.
    const size_t count = 1 + static_cast<size_t>(std::count(params_.begin(), params_.end(), ';'));
    for (size_t i = 0; i < count; ++i) {
      // Codes apply in order: "0;1;33;44" takes the pen through 0x07, 0x0F and 0x0E to 0x1E. Bold
      // survives a colour change because it has its own bit. Code 10 is accepted without effect.
      const int p = param(i, 0);
      if (p == 0)
        pen_ = 0x07;
      else if (p == 1)
        pen_ |= 0x08;
      else if (p == 5)
        pen_ |= 0x80;
      else if (p == 22)
        pen_ &= ~0x08;
      else if (p == 25)
        pen_ &= ~0x80;
      else if (p == 39)
        pen_ = (pen_ & ~0x07) | 0x07;
      else if (p == 49)
        pen_ &= ~0x70;
      else if (p >= 30 && p <= 37)
        pen_ = (pen_ & ~0x07) | kPc[p - 30];
      else if (p >= 40 && p <= 47)
        pen_ = (pen_ & ~0x70) | kPc[p - 40] << 4;
      else if (p != 10)
        noteUnknown("SGR " + std::to_string(p));
    }
  }

  enum State { kText, kEscape, kSequence, kDesignate };

  bool utf8_;
  std::array<uint8_t, platform::kVideoBytes> cells_{};
  int row_ = 0;
  int column_ = 0;
  // Laid out as a PC attribute: foreground in bits 0 to 2, bold in 3, background in 4 to 6, blink
  // in 7.
  int pen_ = 0x07;
  uint8_t last_ = ' ';
  int scrolls_ = 0;
  int unknown_ = 0;
  std::string firstUnknown_;
  State state_ = kText;
  std::string params_;
  char32_t code_ = 0;
  int need_ = 0;
};

}  // namespace talvenik::bench
