// A small model of a caller's ANSI terminal for the tests: 80 x 25 cells of
// CP437 character and PC attribute, fed with what the door sends. It wraps
// either at once after column 80 (ANSI.SYS style) or with a pending wrap
// (VT100 style), may or may not insert characters (CSI @), and counts the
// times the screen scrolled, which play must never make it do.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/console_render.h"
#include "platform/video_memory.h"

namespace talvenik::session {

// Bytes pass from feed through a three-state parser whose state is kept between calls, so a
// sequence may be split anywhere. Text ends in put, which moves the cursor and may scroll; a
// finished control sequence ends in control, which changes the cursor, the pen or the cells, or
// adds an answer.
class CallerTerminalModel {
 public:
  enum class Wrap { kAtOnce, kPending };
  struct Options {
    Wrap wrap = Wrap::kPending;
    bool utf8 = false;
    bool inserts = true;
  };

  explicit CallerTerminalModel(Options options) : options_(options) {
    for (int cell = 0; cell < platform::kScreenCells; ++cell) set(cell, ' ', 0x07);
  }

  void feed(std::string_view bytes) {
    for (const char c : bytes) feedByte(static_cast<uint8_t>(c));
  }

  // What the terminal answered (cursor-position reports), and forgets it.
  std::string takeAnswers() { return std::exchange(answers_, {}); }

  const uint8_t* cells() const { return cells_.data(); }
  int scrolls() const { return scrolls_; }
  bool cursorVisible() const { return cursorVisible_; }
  int pen() const { return pen_; }

 private:
  void set(int cell, uint8_t character, uint8_t attribute) {
    cells_[cell * 2] = character;
    cells_[cell * 2 + 1] = attribute;
  }

  void feedByte(uint8_t b) {
    if (state_ == 1) {
      // ESC followed by anything but [ is dropped together with that byte.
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
        // U+2500 arrives as E2 94 80: the lead byte leaves code 2 with two bytes to come, 94 makes
        // it 0x94 and 80 makes it 0x2500. That is then looked up among the CP437 glyphs, and
        // without a match a question mark is drawn.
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
    // In CP437 mode the remaining low bytes are drawn as characters instead.
    if (options_.utf8 && b < 0x20) return;
    put(b);
  }

  void lineFeed() {
    pending_ = false;
    if (row_ < platform::kScreenRows - 1) {
      ++row_;
      return;
    }
    ++scrolls_;
    // A row is 80 cells of two bytes, so everything moves up by 160. Copying forwards works on the
    // overlapping ranges because the target begins before the source.
    std::copy(cells_.begin() + 160, cells_.end(), cells_.begin());
    for (int c = 0; c < 80; ++c) set(24 * 80 + c, ' ', 0x07);
  }

  void put(uint8_t character) {
    // In the pending style the character in column 80 leaves the cursor there, and only the next
    // one moves to the following row. Filling the last cell of the screen therefore does not
    // scroll by itself.
    if (pending_) {
      column_ = 0;
      lineFeed();
    }
    set(row_ * 80 + column_, character, static_cast<uint8_t>(pen_));
    if (column_ < 79) {
      ++column_;
    } else if (options_.wrap == Wrap::kPending) {
      pending_ = true;
    } else {
      column_ = 0;
      lineFeed();
    }
  }

  // For 5;10, index 1 gives 10. A missing or empty parameter gives the fallback; any other has to
  // start with a number, or std::stoi throws.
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
    // A distance of 0 counts as 1, so 0C moves one column right.
    const int n = std::max(1, param(0, 1));
    switch (final) {
      case 'H':
      case 'f':
        row_ = std::clamp(param(0, 1), 1, 25) - 1;
        column_ = std::clamp(param(1, 1), 1, 80) - 1;
        break;
      case 'A':
        row_ = std::max(0, row_ - n);
        break;
      case 'B':
        row_ = std::min(24, row_ + n);
        break;
      case 'C':
        column_ = std::min(79, column_ + n);
        break;
      case 'D':
        column_ = std::max(0, column_ - n);
        break;
      case 'K':
        for (int c = column_; c < 80; ++c) set(row_ * 80 + c, ' ', blank());
        break;
      case 'J':
        // Clears the whole screen whatever the parameter; the cursor goes home only in the
        // ANSI.SYS style.
        for (int cell = 0; cell < platform::kScreenCells; ++cell) set(cell, ' ', blank());
        if (options_.wrap == Wrap::kAtOnce) row_ = column_ = 0;
        break;
      case 'n':
        if (param(0, 0) == 6) {
          answers_ += "\x1b[" + std::to_string(row_ + 1) + ";" + std::to_string(column_ + 1) + "R";
        }
        break;
      case '@':
        if (!options_.inserts) break;
        // Goes from the right end leftwards, so that each cell is copied before it is overwritten;
        // the character in column 80 is lost.
        for (int c = 79; c > column_; --c) {
          const int cell = row_ * 80 + c;
          set(cell, cells_[(cell - 1) * 2], cells_[(cell - 1) * 2 + 1]);
        }
        set(row_ * 80 + column_, ' ', blank());
        break;
      default:
        break;
    }
  }

  // Erased cells keep the pen's background but not its brightness or blinking: pen 0x9E gives
  // 0x17.
  uint8_t blank() const { return static_cast<uint8_t>((pen_ & 0x70) | 0x07); }

  void graphics() {
    // ANSI and PC numbering swap the red and blue bits: 31 becomes 4 and 34 becomes 1.
    static constexpr int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    // An empty list still counts as one parameter, which falls back to 0 and resets the pen.
    // Parameters apply in order: 1;33 on pen 0x07 gives 0x0F, then 0x0E.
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
  std::array<uint8_t, platform::kVideoBytes> cells_{};
  int row_ = 0;
  int column_ = 0;
  // Set while column 80 is filled and the wrap is still due.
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

}  // namespace talvenik::session
