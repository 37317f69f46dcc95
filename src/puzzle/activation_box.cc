#include "puzzle/activation_box.h"

namespace talvenik::puzzle {

const std::string& activationBoxLine(int n) {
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

}  // namespace talvenik::puzzle
