// The board's side of the caller's screen before the door starts: an 80 x 25
// ANSI terminal (the subset that boards use: cursor movement, erasing,
// colours, saving the cursor, the cursor position report) drawn into video
// memory as CP437 characters with PC attributes, so that the same console
// shows the board and the game.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/video_memory.h"

namespace talvenik::client {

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
};

// What a key of the caller's keyboard sends to the board: its CP437 byte
// (Enter CR, Backspace BS), or for an extended key (character 0, PC scan
// code) the ANSI sequence boards expect: arrows ESC [A..D, Home ESC [H, End
// ESC [K, Insert ESC [@, Delete DEL, PgUp ESC [V, PgDn ESC [U, F1..F4 ESC O P
// .. S, F5..F9 ESC [15~ .. ESC [20~. Empty for a key with nothing to send.
std::string boardBytesOfKey(uint8_t character, uint8_t scanCode);

}  // namespace talvenik::client
