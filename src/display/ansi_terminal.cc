/*
 * Turns a board's byte stream into characters and attributes in video memory. feed runs a
 * three-state machine over the bytes: plain text goes to put, while a control sequence gathers its
 * parameters until its final byte hands them to control, which moves the cursor, erases, shifts
 * cells or changes colours. State and parameters are members, so a sequence may begin in one call
 * and end in another. Rows and columns count from 0 inside and from 1 in sequences and reports.
 */
#include "display/ansi_terminal.h"

#include <algorithm>
#include <vector>

namespace talvenik::display {

namespace {

using platform::kScreenCells;
using platform::kScreenColumns;
using platform::kScreenRows;

// ANSI colour order to the PC's: the same swap as the other way.
constexpr const int (&kPcColour)[8] = platform::kAnsiOfPc;

}  // namespace

AnsiTerminal::AnsiTerminal(platform::VideoMemory& video) : video_(video) { reset(); }

// The colours are set before erase because erase paints with the current background. answer_ is
// left alone, so a report already queued in the same feed survives an ESC c that follows it.
void AnsiTerminal::reset() {
  state_ = State::kText;
  parameters_.clear();
  foreground_ = 7;
  background_ = 0;
  bright_ = blink_ = reverse_ = false;
  erase(0, kScreenCells);
  row_ = column_ = savedRow_ = savedColumn_ = 0;
  wrapPending_ = false;
  linesScrolled_ = 0;
}

uint8_t AnsiTerminal::attribute() const {
  int fg = foreground_;
  int bg = background_;
  // Reverse swaps only the three-bit colours, and brightness stays with the character: bright
  // white on black, reversed, gives 0x78.
  if (reverse_) std::swap(fg, bg);
  return static_cast<uint8_t>((blink_ ? 0x80 : 0) | (bg << 4) | (bright_ ? 0x08 : 0) | fg);
}

std::string AnsiTerminal::feed(std::string_view bytes) {
  answer_.clear();
  for (const char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    switch (state_) {
      case State::kText:
        switch (byte) {
          case 0x00:
          case 0x07:
            break;  // nothing to show; no bell
          case 0x08:
            if (column_ > 0) --column_;
            wrapPending_ = false;
            break;
          case 0x09:
            // Tab stops are every 8 columns: from column_ 10 the cursor goes to 16, and from 72 on
            // it stops at 79.
            column_ = std::min(kScreenColumns - 1, (column_ / 8 + 1) * 8);
            wrapPending_ = false;
            break;
          case 0x0A:
            lineFeed();
            break;
          case 0x0C:
            erase(0, kScreenCells);
            row_ = column_ = 0;
            wrapPending_ = false;
            break;
          case 0x0D:
            column_ = 0;
            wrapPending_ = false;
            break;
          case 0x1B:
            state_ = State::kEscape;
            break;
          default:
            put(byte);
        }
        break;
      case State::kEscape:
        // The state goes back to text first, so an ESC before an unrecognised byte is dropped
        // together with that byte.
        state_ = State::kText;
        if (c == '[') {
          state_ = State::kControl;
          parameters_.clear();
        } else if (c == '7') {
          savedRow_ = row_;
          savedColumn_ = column_;
        } else if (c == '8') {
          row_ = savedRow_;
          column_ = savedColumn_;
          wrapPending_ = false;
        } else if (c == 'c') {
          reset();
        }
        break;
      case State::kControl:
        // A final byte ends the sequence even when its parameters were cut at 64 bytes, so the
        // text after it is shown as usual.
        if (byte >= 0x40 && byte <= 0x7E) {
          state_ = State::kText;
          control(c);
        } else if (parameters_.size() < 64) {
          parameters_ += c;  // digits, ; and the private marks; a runaway is cut
        }
        break;
    }
  }
  return answer_;
}

void AnsiTerminal::put(uint8_t character) {
  // The wrap from column 80 waits for the next character, so 80 characters followed by CR LF move
  // down one row, not two.
  if (wrapPending_) {
    wrapPending_ = false;
    column_ = 0;
    lineFeed();
  }
  video_.setCell(row_ * kScreenColumns + column_, character, attribute());
  if (column_ == kScreenColumns - 1) {
    wrapPending_ = true;
  } else {
    ++column_;
  }
}

void AnsiTerminal::lineFeed() {
  wrapPending_ = false;
  if (row_ < kScreenRows - 1) {
    ++row_;
    return;
  }
  ++linesScrolled_;
  uint8_t* bytes = video_.bytes();
  // Each cell takes two bytes. The ranges overlap, which a forward copy allows because the
  // destination starts before the source.
  std::copy(bytes + kScreenColumns * 2, bytes + kScreenCells * 2, bytes);
  erase(kScreenCells - kScreenColumns, kScreenCells);
}

void AnsiTerminal::erase(int fromCell, int toCell) {
  // Erased cells take the background colour, as the PC's ANSI driver does.
  const auto blank = static_cast<uint8_t>((reverse_ ? foreground_ : background_) << 4 | 7);
  for (int cell = std::max(0, fromCell); cell < std::min(toCell, kScreenCells); ++cell) {
    video_.setCell(cell, ' ', blank);
  }
}

// Finds the parameter at index, counted from 0. For 10;20, index 1 gives 20; a missing or empty
// one gives the fallback, while an explicit 0 is returned as 0. Capping at 9999 keeps a long run
// of digits from overflowing.
int AnsiTerminal::parameter(size_t index, int fallback) const {
  size_t start = 0;
  for (size_t i = 0; i < index; ++i) {
    start = parameters_.find(';', start);
    if (start == std::string::npos) return fallback;
    ++start;
  }
  int value = 0;
  bool any = false;
  for (size_t i = start; i < parameters_.size() && parameters_[i] != ';'; ++i) {
    const char c = parameters_[i];
    if (c < '0' || c > '9') continue;
    value = std::min(value * 10 + (c - '0'), 9999);
    any = true;
  }
  return any ? value : fallback;
}

void AnsiTerminal::control(char final) {
  if (!parameters_.empty() && (parameters_[0] == '?' || parameters_[0] == '=')) {
    return;  // private modes (cursor visibility, wrapping): nothing to do here
  }
  // A count that is missing or 0 becomes 1 here; cases that must tell 0 apart call parameter
  // again.
  const int n = std::max(1, parameter(0, 1));
  const int cell = row_ * kScreenColumns + column_;
  // Colours and reports leave the cursor alone: after a full row, the next
  // character still goes to the next row, as ANSI art that sets the next
  // row's colours first expects.
  if (final != 'm' && final != 'n') wrapPending_ = false;
  switch (final) {
    case 'A':
      row_ = std::max(0, row_ - n);
      break;
    case 'B':
      row_ = std::min(kScreenRows - 1, row_ + n);
      break;
    case 'C':
      column_ = std::min(kScreenColumns - 1, column_ + parameter(0, 1));
      break;
    case 'D':
      column_ = std::max(0, column_ - n);
      break;
    case 'H':
    case 'f':
      row_ = std::clamp(parameter(0, 1), 1, kScreenRows) - 1;
      column_ = std::clamp(parameter(1, 1), 1, kScreenColumns) - 1;
      break;
    case 'J':
      switch (parameter(0, 0)) {
        case 0:
          erase(cell, kScreenCells);
          break;
        case 1:
          // The cursor's own cell is erased too, hence the + 1.
          erase(0, cell + 1);
          break;
        default:
          erase(0, kScreenCells);
          row_ = column_ = 0;  // as the PC's ANSI driver does
      }
      break;
    case 'K': {
      const int lineStart = row_ * kScreenColumns;
      switch (parameter(0, 0)) {
        case 0:
          erase(cell, lineStart + kScreenColumns);
          break;
        case 1:
          erase(lineStart, cell + 1);
          break;
        default:
          erase(lineStart, lineStart + kScreenColumns);
      }
      break;
    }
    case '@': {
      // Inserts blanks at the cursor; the rest of the row moves right and
      // what passes column 80 is lost. Terminal play writes the screen's
      // last cell this way without scrolling.
      const int lineEnd = row_ * kScreenColumns + kScreenColumns;
      // At most the cells left in the row: with the cursor in column 79, a count of 999 becomes 2.
      // The copying below runs from the right end so that each cell is read before it is
      // overwritten.
      const int count = std::min(n, lineEnd - cell);
      for (int to = lineEnd - 1; to >= cell + count; --to) {
        video_.setCell(to, video_.character(to - count), video_.attribute(to - count));
      }
      erase(cell, cell + count);
      break;
    }
    case 'P': {
      // Deletes characters at the cursor; the rest of the row moves left
      // and blanks come in at column 80.
      const int lineEnd = row_ * kScreenColumns + kScreenColumns;
      const int count = std::min(n, lineEnd - cell);
      // Runs left to right, the reverse of insertion, because here the sources lie to the right of
      // their targets.
      for (int to = cell; to < lineEnd - count; ++to) {
        video_.setCell(to, video_.character(to + count), video_.attribute(to + count));
      }
      erase(lineEnd - count, lineEnd);
      break;
    }
    case 'm':
      selectGraphics();
      break;
    case 's':
      savedRow_ = row_;
      savedColumn_ = column_;
      break;
    case 'u':
      row_ = savedRow_;
      column_ = savedColumn_;
      break;
    case 'n':
      if (parameter(0, 0) == 6) {
        answer_ += "\x1b[" + std::to_string(row_ + 1) + ";" + std::to_string(column_ + 1) + "R";
      }
      break;
    default:
      break;  // not used by boards: ignored
  }
}

void AnsiTerminal::selectGraphics() {
  // One more than the semicolons, so an empty list still counts as one parameter, which reads as 0
  // and resets the colours: ESC [m equals ESC [0m.
  size_t count = 1 + static_cast<size_t>(std::count(parameters_.begin(), parameters_.end(), ';'));
  for (size_t i = 0; i < count; ++i) {
    const int p = parameter(i, 0);
    if (p == 0) {
      foreground_ = 7;
      background_ = 0;
      bright_ = blink_ = reverse_ = false;
    } else if (p == 1) {
      bright_ = true;
    } else if (p == 22) {
      bright_ = false;
    } else if (p == 5 || p == 6) {
      blink_ = true;
    } else if (p == 25) {
      blink_ = false;
    } else if (p == 7) {
      reverse_ = true;
    } else if (p == 27) {
      reverse_ = false;
    } else if (p >= 30 && p <= 37) {
      foreground_ = kPcColour[p - 30];
    } else if (p == 39) {
      foreground_ = 7;
    } else if (p >= 40 && p <= 47) {
      background_ = kPcColour[p - 40];
    } else if (p == 49) {
      background_ = 0;
    } else if (p >= 90 && p <= 97) {
      foreground_ = kPcColour[p - 90];
      bright_ = true;
    } else if (p >= 100 && p <= 107) {
      // Brightness is not set here: the attribute's top bit means blinking, which leaves only
      // three bits for the background.
      background_ = kPcColour[p - 100];
    }
  }
}

}  // namespace talvenik::display
