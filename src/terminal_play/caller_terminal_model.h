// A model of a caller's ANSI terminal for the tests and the benches: cells
// of CP437 character and PC attribute, 80 x 25 or larger, fed with what a
// program sends. It wraps at once after the last column (ANSI.SYS style, and
// the auto margins of the ansi terminal description), with a pending wrap
// (VT100 style) or not at all; may or may not insert characters (CSI @) and
// erase in the colour in effect (background colour erase); reads UTF-8,
// CP437 with or without the glyphs of the control range, or an ISO 8859 set
// whose 128..159 are controls. It knows the sequences a screen library may
// choose for such a terminal: cursor moves and positions (also by row or
// column alone), erasing in line and display, erasing, inserting and
// deleting characters and lines, scrolling, repeating the last character,
// colours, bold and blink, the cursor's visibility, character set
// designations (which change nothing here), and it answers cursor-position
// reports. It counts the times the screen scrolled, which play must never
// make it do, the control bytes it was sent that it does not print, and the
// sequences it does not know, so that a replay that cannot be trusted says
// so.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/console_render.h"
#include "platform/video_memory.h"

namespace talvenik::terminal_play {

class CallerTerminalModel {
 public:
  enum class Wrap { kAtOnce, kPending, kOff };
  struct Options {
    Wrap wrap = Wrap::kPending;
    bool utf8 = false;
    bool inserts = true;
    bool colourErase = true;    // erases fill with the background in effect
    bool controlGlyphs = true;  // CP437: 1..31 print (but for the usual controls)
    bool latin1 = false;        // 8 bits, 128..159 controls (not printed)
    int rows = 25;
    int columns = 80;
  };

  explicit CallerTerminalModel(Options options)
      : options_(options), grid_(static_cast<size_t>(options.rows * options.columns) * 2) {
    clear(0, cellCount());
  }

  void feed(std::string_view bytes) {
    for (const char c : bytes) feedByte(static_cast<uint8_t>(c));
  }

  // What the terminal answered (cursor-position reports), and forgets it.
  std::string takeAnswers() { return std::exchange(answers_, {}); }

  // The top left 80 x 25 cells, where the door's screen goes: a copy made at
  // each call, valid until the next.
  const uint8_t* cells() const {
    for (int r = 0; r < platform::kScreenRows; ++r) {
      std::copy_n(grid_.begin() + r * options_.columns * 2, 160, cells_.begin() + r * 160);
    }
    return cells_.data();
  }
  // Whether every cell outside the top left 80 x 25 is a default blank.
  bool outsideClean() const {
    for (int r = 0; r < options_.rows; ++r) {
      for (int c = 0; c < options_.columns; ++c) {
        if (r < platform::kScreenRows && c < platform::kScreenColumns) continue;
        const size_t cell = static_cast<size_t>(r * options_.columns + c) * 2;
        if (grid_[cell] != ' ' || (grid_[cell + 1] & 0x70) != 0) return false;
      }
    }
    return true;
  }
  // The times the whole screen moved a row: a line feed on the last row, or
  // scrolling up or down (CSI S, CSI T).
  int scrolls() const { return scrolls_; }
  // Control bytes that the terminal acted on or ignored instead of printing
  // (apart from CR, LF, BS, BEL, NUL and ESC's sequences).
  int unprinted() const { return unprinted_; }
  // Sequences the terminal does not know (an ESC or CSI sequence, a mode of
  // erasing, a graphics parameter; CSI @ where it cannot insert), and the
  // first of them, as "ESC 7", "CSI 4h" or "SGR 3".
  int unknown() const { return unknown_; }
  const std::string& firstUnknown() const { return firstUnknown_; }
  bool cursorVisible() const { return cursorVisible_; }
  int pen() const { return pen_; }

 private:
  enum class State { kText, kEscape, kSequence, kDesignate };

  int cellCount() const { return options_.rows * options_.columns; }
  int at(int row, int column) const { return row * options_.columns + column; }
  void set(int cell, uint8_t character, uint8_t attribute) {
    grid_[static_cast<size_t>(cell) * 2] = character;
    grid_[static_cast<size_t>(cell) * 2 + 1] = attribute;
  }
  void copyCell(int to, int from) {
    set(to, grid_[static_cast<size_t>(from) * 2], grid_[static_cast<size_t>(from) * 2 + 1]);
  }
  void clear(int from, int to) {  // cells [from, to)
    for (int cell = from; cell < to; ++cell) set(cell, ' ', blank());
  }
  uint8_t blank() const {
    return options_.colourErase ? static_cast<uint8_t>((pen_ & 0x70) | 0x07) : uint8_t{0x07};
  }

  void noteUnknown(const std::string& what) {
    if (unknown_++ == 0) firstUnknown_ = what;
  }

  void feedByte(uint8_t b) {
    if (state_ == State::kEscape) {
      if (b == '[') {
        state_ = State::kSequence;
        params_.clear();
      } else if (b == '(' || b == ')' || b == '*' || b == '+') {
        state_ = State::kDesignate;  // a character set for G0..G3: one more byte
      } else {
        state_ = State::kText;
        noteUnknown(std::string("ESC ") + static_cast<char>(b));
      }
      return;
    }
    if (state_ == State::kDesignate) {
      state_ = State::kText;
      return;
    }
    if (state_ == State::kSequence) {
      if (b >= 0x40 && b <= 0x7E) {
        state_ = State::kText;
        control(static_cast<char>(b));
      } else {
        params_ += static_cast<char>(b);
      }
      return;
    }
    if (options_.utf8 && b >= 0x80) {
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
        state_ = State::kEscape;
        return;
      case '\r':
        column_ = 0;
        pending_ = false;
        return;
      case '\n':
        lineFeed();
        return;
      case '\f':  // a clear to an ANSI-BBS terminal, a line feed to a VT-style one
        if (options_.utf8 || options_.latin1 || !options_.controlGlyphs) {
          lineFeed();
        } else {
          clear(0, cellCount());
          row_ = column_ = 0;
        }
        return;
      case '\b':
        if (column_ > 0) --column_;
        pending_ = false;
        return;
      case 0x00:
      case 0x07:
        return;
      default:
        break;
    }
    if ((options_.utf8 || !options_.controlGlyphs) && b < 0x20) {
      ++unprinted_;
      return;
    }
    if (options_.latin1 && b >= 0x80 && b < 0xA0) {
      ++unprinted_;
      return;
    }
    put(b);
  }

  static uint8_t cp437Of(char32_t code) {
    for (int c = 0; c < 256; ++c) {
      if (platform::cp437Glyph(static_cast<uint8_t>(c)) == code) return static_cast<uint8_t>(c);
    }
    return '?';
  }

  void lineFeed() {
    pending_ = false;
    if (row_ < options_.rows - 1) {
      ++row_;
      return;
    }
    ++scrolls_;
    moveRows(0, -1);
  }

  // Rows [top, rows) move down by rows (up where by is negative); blank
  // rows come in behind them.
  void moveRows(int top, int by) {
    const int rows = options_.rows;
    for (int i = 0; i < rows - top; ++i) {
      const int r = by > 0 ? rows - 1 - i : top + i;
      const int from = r - by;
      for (int c = 0; c < options_.columns; ++c) {
        if (from >= top && from < rows) {
          copyCell(at(r, c), at(from, c));
        } else {
          set(at(r, c), ' ', blank());
        }
      }
    }
  }

  void put(uint8_t character) {
    if (pending_) {
      column_ = 0;
      lineFeed();
    }
    set(at(row_, column_), character, static_cast<uint8_t>(pen_));
    last_ = character;
    if (column_ < options_.columns - 1) {
      ++column_;
    } else if (options_.wrap == Wrap::kPending) {
      pending_ = true;
    } else if (options_.wrap == Wrap::kAtOnce) {
      column_ = 0;
      lineFeed();
    }
  }

  // The index-th parameter, fallback where it is empty or not a number;
  // at most 9999, which bounds every count.
  int param(size_t index, int fallback) const {
    size_t start = 0;
    for (size_t i = 0; i < index; ++i) {
      start = params_.find(';', start);
      if (start == std::string::npos) return fallback;
      ++start;
    }
    const size_t end = std::min(params_.find(';', start), params_.size());
    if (start == end) return fallback;
    int value = 0;
    for (size_t i = start; i < end; ++i) {
      if (params_[i] < '0' || params_[i] > '9') return fallback;
      value = std::min(9999, value * 10 + (params_[i] - '0'));
    }
    return value;
  }

  void control(char final) {
    if (!params_.empty() && params_[0] == '?') {  // modes: only the cursor's visibility shows
      if (params_ == "?25") cursorVisible_ = final == 'h';
      return;
    }
    const int n = std::max(1, param(0, 1));
    // Colours leave a pending wrap pending, as on a VT100; a repeat prints.
    if (final == 'm') {
      graphics();
      return;
    }
    if (final == 'b') {
      for (int i = 0; i < n; ++i) put(last_);
      return;
    }
    pending_ = false;
    const int here = at(row_, column_);
    const int lineStart = at(row_, 0);
    const int lineEnd = lineStart + options_.columns;
    switch (final) {
      case 'H':
      case 'f':
        row_ = std::clamp(param(0, 1), 1, options_.rows) - 1;
        column_ = std::clamp(param(1, 1), 1, options_.columns) - 1;
        break;
      case 'A':
        row_ = std::max(0, row_ - n);
        break;
      case 'B':
        row_ = std::min(options_.rows - 1, row_ + n);
        break;
      case 'C':
        column_ = std::min(options_.columns - 1, column_ + n);
        break;
      case 'D':
        column_ = std::max(0, column_ - n);
        break;
      case 'G':
        column_ = std::clamp(param(0, 1), 1, options_.columns) - 1;
        break;
      case 'd':
        row_ = std::clamp(param(0, 1), 1, options_.rows) - 1;
        break;
      case 'K':
        erase(lineStart, here, lineEnd, final);
        break;
      case 'J':
        erase(0, here, cellCount(), final);
        // An ANSI.SYS-style terminal homes the cursor on clearing the screen.
        if (param(0, 0) == 2 && options_.wrap == Wrap::kAtOnce) row_ = column_ = 0;
        break;
      case 'X':
        clear(here, std::min(here + n, lineEnd));
        break;
      case '@':
        if (!options_.inserts) {
          noteUnknown("CSI " + params_ + final);
          break;
        }
        for (int c = options_.columns - 1; c >= column_; --c) {
          if (c - n >= column_) {
            copyCell(lineStart + c, lineStart + c - n);
          } else {
            set(lineStart + c, ' ', blank());
          }
        }
        break;
      case 'P':
        for (int c = column_; c < options_.columns; ++c) {
          if (c + n < options_.columns) {
            copyCell(lineStart + c, lineStart + c + n);
          } else {
            set(lineStart + c, ' ', blank());
          }
        }
        break;
      case 'L':
        moveRows(row_, n);
        break;
      case 'M':
        moveRows(row_, -n);
        break;
      case 'S':
        scrolls_ += n;
        moveRows(0, -n);
        break;
      case 'T':
        scrolls_ += n;
        moveRows(0, n);
        break;
      case 'n':
        if (param(0, 0) == 6) {
          answers_ += "\x1b[" + std::to_string(row_ + 1) + ";" + std::to_string(column_ + 1) + "R";
        } else {
          noteUnknown("CSI " + params_ + final);
        }
        break;
      default:
        noteUnknown("CSI " + params_ + final);
        break;
    }
  }

  // Erasing in line or display, [start, end) being the line or the screen:
  // from the cursor on (0), up to it (1) or all (2).
  void erase(int start, int here, int end, char final) {
    switch (param(0, 0)) {
      case 0:
        clear(here, end);
        break;
      case 1:
        clear(start, here + 1);
        break;
      case 2:
        clear(start, end);
        break;
      default:
        noteUnknown("CSI " + params_ + final);
        break;
    }
  }

  void graphics() {
    static constexpr int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    const size_t count = 1 + static_cast<size_t>(std::count(params_.begin(), params_.end(), ';'));
    for (size_t i = 0; i < count; ++i) {
      const int p = param(i, 0);
      if (p == 0) {
        pen_ = 0x07;
      } else if (p == 1) {
        pen_ |= 0x08;
      } else if (p == 5) {
        pen_ |= 0x80;
      } else if (p == 22) {
        pen_ &= ~0x08;
      } else if (p == 25) {
        pen_ &= ~0x80;
      } else if (p == 39) {
        pen_ = (pen_ & ~0x07) | 0x07;
      } else if (p == 49) {
        pen_ &= ~0x70;
      } else if (p >= 30 && p <= 37) {
        pen_ = (pen_ & ~0x07) | kPc[p - 30];
      } else if (p >= 40 && p <= 47) {
        pen_ = (pen_ & ~0x70) | kPc[p - 40] << 4;
      } else if (p != 10) {  // 10: the primary font, the one there is
        noteUnknown("SGR " + std::to_string(p));
      }
    }
  }

  Options options_;
  std::vector<uint8_t> grid_;
  mutable std::array<uint8_t, platform::kVideoBytes> cells_{};  // the view cells() gives
  int unprinted_ = 0;
  int unknown_ = 0;
  std::string firstUnknown_;
  int row_ = 0;
  int column_ = 0;
  bool pending_ = false;
  int pen_ = 0x07;
  uint8_t last_ = ' ';  // the last character printed, for a repeat
  int scrolls_ = 0;
  bool cursorVisible_ = true;
  State state_ = State::kText;
  std::string params_;
  std::string answers_;
  char32_t code_ = 0;
  int need_ = 0;
};

}  // namespace talvenik::terminal_play
