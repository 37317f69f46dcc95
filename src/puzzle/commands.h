// The commands of play as both ends of the line know them: the code of each
// command, the client's letter for it, the sysop's keys that give it, and the
// single bytes the door sends besides the letters.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/console.h"

namespace talvenik::puzzle {

// One command: the codes of the local keys (a character's upper-case code,
// or minus the scan code of an extended key), 0 for nothing.
using CommandCode = int16_t;

inline constexpr CommandCode kCommandNone = 0;
inline constexpr CommandCode kCommandMove = 13;        // "E", Enter
inline constexpr CommandCode kCommandHelp = -59;       // "H", F1 (or H, ?)
inline constexpr CommandCode kCommandPicture = 32;     // "S", Space
inline constexpr CommandCode kCommandNumbers = 67;     // "C", C
inline constexpr CommandCode kCommandClock = 84;       // "T", T
inline constexpr CommandCode kCommandSouth = -80;      // "D", Down arrow (or 2)
inline constexpr CommandCode kCommandEast = -75;       // "L", Left arrow (or 4)
inline constexpr CommandCode kCommandWest = -77;       // "R", Right arrow (or 6)
inline constexpr CommandCode kCommandNorth = -72;      // "U", Up arrow (or 8)
inline constexpr CommandCode kCommandQuit = 81;        // "Q", Q
inline constexpr CommandCode kCommandSouthDigit = 50;  // the digit keys keep their codes
inline constexpr CommandCode kCommandEastDigit = 52;
inline constexpr CommandCode kCommandWestDigit = 54;
inline constexpr CommandCode kCommandNorthDigit = 56;

// The client letters the play loop accepts.
inline constexpr std::string_view kPlayLetters = "UDLRCEHSTQ";

// The byte that acknowledges a command letter, either way.
inline constexpr char kAcknowledgement = '\xFB';
// Sent by the door when the sysop's key ends an any-key wait.
inline constexpr char kLocalKeyEndedWait = 'X';
// Sent by the door when the caller's on-line time has run out.
inline constexpr char kOnlineTimeOver = '>';

// The code of a client's letter, matched exactly (capitals only); nothing
// for any other byte.
std::optional<CommandCode> codeForClientLetter(char letter);

// The client's letter for a command code (the digit codes give the arrows'
// letters); nothing for a code that has none.
std::optional<char> clientLetterFor(CommandCode code);

// The code of a local key: minus the scan code of an extended key, else the
// character code of its upper-case form; H and ? give help, as F1 does.
CommandCode codeForKey(platform::Key key);

// The move a command selects (puzzle_board.h's direction words: South for
// the Down arrow, its digit 2 and the client's "D", and so on); nothing for
// a command that selects none.
std::optional<std::string_view> directionFor(CommandCode code);

}  // namespace talvenik::puzzle
