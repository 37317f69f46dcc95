/*
 * Builds the box, the offer below it and the byte strings sent for them, each once on first use
 * and from one another, so a change to a box line reaches the signature too. EnterAtBox keeps its
 * state across calls: before() gets the early bytes, then feed() the later ones.
 */
#include "puzzle/activation_box.h"

namespace talvenik::puzzle {

const std::string& activationBoxLine(int n) {
  // Text lines are padded by hand to 66 characters between the borders. The space after \xBA also
  // ends the escape, which would swallow a hex digit.
  static const std::string lines[kActivationBoxLines] = {
      "      \xD6" + std::string(66, '\xC4') + "\xB7",
      "      \xBA You have 60 seconds to activate your REMOTE TALVENIK BOX PROGRAM.\xBA",
      "      \xBA If this is your first time to play Talvenik Box then you need to \xBA",
      "      \xBA download VUVUZ.ZIP.  Press the [ESC]ape key to return to the bbs.\xBA",
      "      \xD3" + std::string(66, '\xC4') + "\xBD",
  };
  return lines[n];
}

const std::string& activationBoxSignature() {
  static const std::string signature = activationBoxLine(0) + "\r\n" + activationBoxLine(1);
  return signature;
}

const std::string& terminalPlayOfferText() {
  static const std::string text = "No Talvenik client? Press ENTER to play in this terminal.";
  return text;
}

// The 57 characters of text get 6 + 11 / 2 = 11 spaces. The text must not exceed 68, as the
// subtraction is unsigned.
const std::string& terminalPlayOfferLine() {
  // Centred under the box, which spans columns 7 to 74.
  static const std::string line =
      std::string(6 + (68 - terminalPlayOfferText().size()) / 2, ' ') + terminalPlayOfferText();
  return line;
}

const std::string& terminalPlayOfferBytes() {
  static const std::string bytes = "\r\n" + terminalPlayOfferLine() + "\r\n";
  return bytes;
}

void EnterAtBox::before(std::string_view bytes) {
  for (const char c : bytes) afterCr_ = c == '\r';
}

bool EnterAtBox::feed(std::string_view bytes) {
  for (const char c : bytes) {
    if (pressed_) break;
    // After before("\r"), feed("\n\r") skips the LF and takes the CR as a new Enter. Only the
    // first byte can be such a second half.
    const bool secondHalf = afterCr_ && (c == '\n' || c == '\0');
    afterCr_ = false;
    if (secondHalf) continue;
    if (c == '\r' || c == '\n') pressed_ = true;
  }
  return pressed_;
}

}  // namespace talvenik::puzzle
