// An 80 x 25 ANSI terminal (the subset that boards, ANSI art and terminal
// play use: cursor movement, erasing, inserting blanks, deleting characters,
// colours, saving the cursor, the cursor position report)
// drawn into video memory as CP437 characters with PC attributes. The
// caller's program shows the board through it before the door starts, so
// that the same console shows the board and the game; the sysop's tools
// read ANSI art through it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/video_memory.h"

namespace talvenik::display {

class AnsiTerminal {
 public:
  // Starts with a cleared screen, light grey on black, the cursor home.
  explicit AnsiTerminal(platform::VideoMemory& video);

  // Interprets bytes from the board. Returns what the terminal answers (a
  // cursor position report for ESC [6n), to be sent back to the board.
  // A sequence may be split across calls.
  std::string feed(std::string_view bytes);

  // Clears the screen and puts the cursor home, colours back to light grey
  // on black.
  void reset();

  // The cursor, rows 1..25 and columns 1..80.
  int cursorRow() const { return row_ + 1; }
  int cursorColumn() const { return column_ + 1; }
  // The PC attribute the next character gets.
  uint8_t attribute() const;
  // Lines scrolled off the top since the last reset.
  int linesScrolled() const { return linesScrolled_; }

 private:
  enum class State { kText, kEscape, kControl };
  void put(uint8_t character);
  void lineFeed();
  void control(char final);
  void selectGraphics();
  void erase(int fromCell, int toCell);  // cells [from, to)
  int parameter(size_t index, int fallback) const;

  platform::VideoMemory& video_;
  State state_ = State::kText;
  std::string parameters_;  // of the control sequence being read
  std::string answer_;
  int row_ = 0;
  int column_ = 0;
  bool wrapPending_ = false;  // a character went into column 80
  int savedRow_ = 0;
  int savedColumn_ = 0;
  int foreground_ = 7;  // PC colour numbers
  int background_ = 0;
  bool bright_ = false;
  bool blink_ = false;
  bool reverse_ = false;
  int linesScrolled_ = 0;
};

}  // namespace talvenik::display
