// The sysop's side of the door: the local screen and keyboard.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/video_memory.h"

namespace talvenik::platform {

// One key of the local keyboard: a character, or (character 0) an extended
// key with its PC scan code: F1 to F10 59 to 68, F11 133, F12 134, Up 72,
// Left 75, Right 77, Down 80, Home 71, End 79, PgUp 73, PgDn 81, Ins 82,
// Del 83. Enter is character 13, Backspace 8, ESC alone 27.
struct Key {
  uint8_t character = 0;
  uint8_t scanCode = 0;
  bool operator==(const Key&) const = default;
};

// The size of a terminal in character cells.
struct TerminalSize {
  int columns = 80;
  int rows = 25;
  bool holdsScreen() const { return columns >= 80 && rows >= 25; }
};

class Console {
 public:
  virtual ~Console() = default;

  virtual VideoMemory& video() = 0;

  // Shows what the video memory holds now to the sysop. The display layer
  // calls this after each drawing step, so animations are seen as they run;
  // a host console may pace itself here. Headless consoles do nothing.
  virtual void present() = 0;

  // The next key pressed, without waiting; nothing when no key is there.
  virtual std::optional<Key> readKey() = 0;

  // Shows or hides the text cursor, at row and column counted from 1.
  virtual void setCursor(bool visible, int row, int column) = 0;

  // False when the sysop's terminal shows no colours, so that the door
  // adapts its images to a monochrome display.
  virtual bool hasColours() const { return true; }

  // True once the sysop's terminal has hung up or failed: the console has
  // gone headless for good, and a local session ends as on a lost line.
  virtual bool terminalLost() const { return false; }

  // The size of the terminal the video memory is shown on, as of the last
  // readKey (a resize is taken in there); nothing when none shows it.
  virtual std::optional<TerminalSize> terminalSize() const { return std::nullopt; }

  // Descriptor the host waits on for keys, or -1.
  virtual int waitDescriptor() const { return -1; }
};

}  // namespace talvenik::platform
