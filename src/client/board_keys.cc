/*
 * Turns one key press into the bytes for the board: a character goes out as itself, and a key
 * without one is looked up among the commands first, then among fixed escape sequences.
 */
#include "client/board_keys.h"

#include "puzzle/commands.h"

namespace talvenik::client {

std::string boardBytesOfKey(uint8_t character, uint8_t scanCode) {
  if (character != 0) return std::string(1, static_cast<char>(character));
  // A command's key sends what the door takes from a terminal for it.
  const std::string_view command = puzzle::terminalBytesForScanCode(scanCode);
  if (!command.empty()) return std::string(command);
  switch (scanCode) {
    case 71:
      return "\x1b[H";
    case 79:
      return "\x1b[K";
    case 82:
      return "\x1b[@";
    case 83:
      return "\x7f";
    case 73:
      return "\x1b[V";
    case 81:
      return "\x1b[U";
    default:
      break;
  }
  if (scanCode >= 59 && scanCode <= 62) return std::string("\x1bO") + char('P' + scanCode - 59);
  // The numbers skip 16, so a table replaces the arithmetic used above: scan code 63 gives 15, 64
  // gives 17.
  static const char* const kFive[] = {"15", "17", "18", "19", "20"};
  if (scanCode >= 63 && scanCode <= 67) return std::string("\x1b[") + kFive[scanCode - 63] + "~";
  return "";
}

}  // namespace talvenik::client
