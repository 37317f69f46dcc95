// A small model of a caller's ANSI terminal for the tests: cells of CP437
// character and PC attribute, 80 x 25 or larger, fed with what the door
// sends. It wraps at once after the last column (ANSI.SYS style), with a
// pending wrap (VT100 style) or not at all; deletes characters (CSI P); may
// or may not insert characters (CSI @) and erase in the colour in effect
// (background colour erase);
// reads UTF-8, CP437 with or without the glyphs of the control range, or an
// ISO 8859 set whose 128..159 are controls; and counts the times the screen
// scrolled, which play must never make it do, and the control bytes it was
// sent that it does not print.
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
    for (int cell = 0; cell < options_.rows * options_.columns; ++cell) set(cell, ' ', 0x07);
  }

  void feed(std::string_view bytes) {
    for (const char c : bytes) feedByte(static_cast<uint8_t>(c));
  }

  // What the terminal answered (cursor-position reports), and forgets it.
  std::string takeAnswers() { return std::exchange(answers_, {}); }

  // The top left 80 x 25 cells, where the door's screen goes.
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
  int scrolls() const { return scrolls_; }
  // Control bytes that the terminal acted on or ignored instead of printing
  // (apart from CR, LF, BS, BEL, NUL and ESC's sequences).
  int unprinted() const { return unprinted_; }
  bool cursorVisible() const { return cursorVisible_; }
  int pen() const { return pen_; }

 private:
  void set(int cell, uint8_t character, uint8_t attribute) {
    grid_[static_cast<size_t>(cell) * 2] = character;
    grid_[static_cast<size_t>(cell) * 2 + 1] = attribute;
  }
  int at(int row, int column) const { return row * options_.columns + column; }

  void feedByte(uint8_t b) {
    if (state_ == 1) {
      state_ = b == '[' ? 2 : 0;
      params_.clear();
      return;
    }
    if (state_ == 2) {
      if (b >= 0x40 && b <= 0x7E) {
        state_ = 0;
        control(static_cast<char>(b));
      } else {
        params_ += static_cast<char>(b);
      }
      return;
    }
    if (options_.utf8 && b >= 0x80) {
      if (b >= 0xC0) {
        need_ = b >= 0xE0 ? 2 : 1;
        code_ = b & (b >= 0xE0 ? 0x0F : 0x1F);
        return;
      }
      code_ = code_ << 6 | (b & 0x3F);
      if (--need_ > 0) return;
      uint8_t byte = '?';
      for (int c = 0; c < 256; ++c) {
        if (platform::cp437Glyph(static_cast<uint8_t>(c)) == code_) {
          byte = static_cast<uint8_t>(c);
          break;
        }
      }
      put(byte);
      return;
    }
    switch (b) {
      case 0x1B:
        state_ = 1;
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
          for (int cell = 0; cell < options_.rows * options_.columns; ++cell) {
            set(cell, ' ', blank());
          }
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

  void lineFeed() {
    pending_ = false;
    if (row_ < options_.rows - 1) {
      ++row_;
      return;
    }
    ++scrolls_;
    const auto rowBytes = static_cast<long>(options_.columns) * 2;
    std::copy(grid_.begin() + rowBytes, grid_.end(), grid_.begin());
    for (int c = 0; c < options_.columns; ++c) set(at(options_.rows - 1, c), ' ', blank());
  }

  void put(uint8_t character) {
    if (pending_) {
      column_ = 0;
      lineFeed();
    }
    set(at(row_, column_), character, static_cast<uint8_t>(pen_));
    if (column_ < options_.columns - 1) {
      ++column_;
    } else if (options_.wrap == Wrap::kPending) {
      pending_ = true;
    } else if (options_.wrap == Wrap::kAtOnce) {
      column_ = 0;
      lineFeed();
    }
  }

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

  void control(char final) {
    if (!params_.empty() && params_[0] == '?') {
      if (params_ == "?25") cursorVisible_ = final == 'h';
      return;
    }
    // Colours leave a pending wrap pending, as on a VT100.
    if (final == 'm') {
      graphics();
      return;
    }
    pending_ = false;
    const int n = std::max(1, param(0, 1));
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
      case 'K':
        for (int c = column_; c < options_.columns; ++c) set(at(row_, c), ' ', blank());
        break;
      case 'J':
        for (int cell = 0; cell < options_.rows * options_.columns; ++cell) set(cell, ' ', blank());
        if (options_.wrap == Wrap::kAtOnce) row_ = column_ = 0;
        break;
      case 'n':
        if (param(0, 0) == 6) {
          answers_ += "\x1b[" + std::to_string(row_ + 1) + ";" + std::to_string(column_ + 1) + "R";
        }
        break;
      case '@':
        if (!options_.inserts) break;
        for (int k = 0; k < n; ++k) {
          for (int c = options_.columns - 1; c > column_; --c) {
            const int cell = at(row_, c);
            set(cell, grid_[static_cast<size_t>(cell - 1) * 2],
                grid_[static_cast<size_t>(cell - 1) * 2 + 1]);
          }
          set(at(row_, column_), ' ', blank());
        }
        break;
      case 'P':
        for (int k = 0; k < n; ++k) {
          for (int c = column_; c < options_.columns - 1; ++c) {
            const int cell = at(row_, c);
            set(cell, grid_[static_cast<size_t>(cell + 1) * 2],
                grid_[static_cast<size_t>(cell + 1) * 2 + 1]);
          }
          set(at(row_, options_.columns - 1), ' ', blank());
        }
        break;
      default:
        break;
    }
  }

  uint8_t blank() const {
    return options_.colourErase ? static_cast<uint8_t>((pen_ & 0x70) | 0x07) : uint8_t{0x07};
  }

  void graphics() {
    static constexpr int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    const size_t count = 1 + static_cast<size_t>(std::count(params_.begin(), params_.end(), ';'));
    for (size_t i = 0; i < count; ++i) {
      const int p = param(i, 0);
      if (p == 0) pen_ = 0x07;
      if (p == 1) pen_ |= 0x08;
      if (p == 5) pen_ |= 0x80;
      if (p == 22) pen_ &= ~0x08;
      if (p == 25) pen_ &= ~0x80;
      if (p == 39) pen_ = (pen_ & ~0x07) | 0x07;
      if (p == 49) pen_ &= ~0x70;
      if (p >= 30 && p <= 37) pen_ = (pen_ & ~0x07) | kPc[p - 30];
      if (p >= 40 && p <= 47) pen_ = (pen_ & ~0x70) | kPc[p - 40] << 4;
    }
  }

  Options options_;
  std::vector<uint8_t> grid_;
  mutable std::array<uint8_t, platform::kVideoBytes> cells_{};  // the view cells() gives
  int unprinted_ = 0;
  int row_ = 0;
  int column_ = 0;
  bool pending_ = false;
  int pen_ = 0x07;
  int scrolls_ = 0;
  bool cursorVisible_ = true;
  int state_ = 0;  // 0 text, 1 after ESC, 2 in a control sequence
  std::string params_;
  std::string answers_;
  char32_t code_ = 0;
  int need_ = 0;
};

}  // namespace talvenik::terminal_play
