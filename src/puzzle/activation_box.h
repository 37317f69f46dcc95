// The box the door shows on the caller's terminal while it waits for the
// remote client, which the client recognises on the line to start itself.
#pragma once

#include <string>
#include <string_view>

namespace talvenik::puzzle {

inline constexpr int kActivationBoxLines = 5;

// Line n (0..4) of the box, 74 CP437 bytes without a line end: a double-
// sided frame around the three lines of text.
const std::string& activationBoxLine(int n);

// What the client looks for on the line: the box's first two lines with the
// CR LF between them, as the door sends them.
const std::string& activationBoxSignature();

// The line the door shows below the box to offer play in the caller's own
// terminal: the text, and the whole line as it stands on the screen (the
// text under the box's middle, plain ASCII, so CP437 like the box).
const std::string& terminalPlayOfferText();
const std::string& terminalPlayOfferLine();

// What the door sends right after the box's last line and its CR LF, before
// the first countdown update: a blank line, the offer line, CR LF. On the
// caller's screen the offer is the second row below the box.
const std::string& terminalPlayOfferBytes();

// Where the door prints the offer line on its own screen: the second row
// below the box there (the box's lines are rows 11 to 15), from column 1.
inline constexpr int kTerminalPlayOfferRow = 17;

// Tells, among the bytes the caller sends while the box counts down, the
// Enter that chooses terminal play: a CR, an LF, CR LF or CR NUL (one Enter
// each). Bytes that reached the door before the box was drawn never count:
// a board may pass on the Enter that chose the door, and the LF or NUL of
// such a CR that comes after the box is that same Enter's. No I/O.
class EnterAtBox {
 public:
  // Bytes received before the box was drawn.
  void before(std::string_view bytes);

  // Bytes received since the box was drawn, in order; true once an Enter
  // has been among them (and from then on).
  bool feed(std::string_view bytes);

  bool pressed() const { return pressed_; }

 private:
  bool afterCr_ = false;  // the last byte was a CR that came before the box
  bool pressed_ = false;
};

}  // namespace talvenik::puzzle
