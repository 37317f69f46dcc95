/*
 * Translates commands of play between a client's letter, a local key and a direction word, with
 * CommandCode as the common form. One table serves both letter lookups, so codeForClientLetter and
 * clientLetterFor undo each other for the codes it holds. The digit codes are not in that table:
 * clientLetterFor turns them into the arrows' codes before it searches, and directionFor lists
 * them beside the arrows.
 */
#include "puzzle/commands.h"

#include "puzzle/puzzle_board.h"

namespace talvenik::puzzle {

namespace {

struct Letter {
  char letter;
  CommandCode code;
};

constexpr Letter kLetters[] = {
    {'E', kCommandMove},  {'H', kCommandHelp},  {'S', kCommandPicture}, {'C', kCommandNumbers},
    {'T', kCommandClock}, {'D', kCommandSouth}, {'L', kCommandEast},    {'R', kCommandWest},
    {'U', kCommandNorth}, {'Q', kCommandQuit},
};

}  // namespace

std::optional<CommandCode> codeForClientLetter(char letter) {
  for (const Letter& l : kLetters) {
    if (l.letter == letter) return l.code;
  }
  return std::nullopt;
}

std::optional<char> clientLetterFor(CommandCode code) {
  switch (code) {
    case kCommandSouthDigit:
      code = kCommandSouth;
      break;
    case kCommandEastDigit:
      code = kCommandEast;
      break;
    case kCommandWestDigit:
      code = kCommandWest;
      break;
    case kCommandNorthDigit:
      code = kCommandNorth;
      break;
    default:
      break;
  }
  for (const Letter& l : kLetters) {
    if (l.code == code) return l.letter;
  }
  return std::nullopt;
}

CommandCode codeForKey(platform::Key key) {
  // The minus sign keeps extended keys apart from characters: Down has scan code 80 and gives -80,
  // while the character P gives 80.
  if (key.character == 0) return static_cast<CommandCode>(-key.scanCode);
  const uint8_t c = key.character;
  // Help has a letter and a sign besides F1, as on the caller's side.
  if (c == 'h' || c == 'H' || c == '?') return kCommandHelp;
  return static_cast<CommandCode>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

std::optional<std::string_view> directionFor(CommandCode code) {
  switch (code) {
    case kCommandSouth:
    case kCommandSouthDigit:
      return kSouth;
    case kCommandEast:
    case kCommandEastDigit:
      return kEast;
    case kCommandWest:
    case kCommandWestDigit:
      return kWest;
    case kCommandNorth:
    case kCommandNorthDigit:
      return kNorth;
    default:
      return std::nullopt;
  }
}

}  // namespace talvenik::puzzle
