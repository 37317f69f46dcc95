// The commands of play as both ends of the line know them, in one table: for
// each command its code, the client's letter, the keys that give it on a
// keyboard (the sysop's and the caller's program's), the bytes a caller's own
// terminal sends for it, and its line in the help of each viewer. Every key
// reader and help screen is derived from kCommands; a new key is one row
// there and, where it does something new, one case where commands are
// carried out (board_view/play_command.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "platform/console.h"
#include "puzzle/puzzle_board.h"

namespace talvenik::puzzle {

// One command: the codes of the local keys (a character's upper-case code,
// or minus the scan code of an extended key), 0 for nothing.
using CommandCode = int16_t;

inline constexpr CommandCode kCommandNone = 0;
inline constexpr CommandCode kCommandMove = 13;     // Enter
inline constexpr CommandCode kCommandHelp = -59;    // F1
inline constexpr CommandCode kCommandPicture = 32;  // Space
inline constexpr CommandCode kCommandNumbers = 67;  // C
inline constexpr CommandCode kCommandClock = 84;    // T
inline constexpr CommandCode kCommandDown = -80;    // Down arrow: the hole goes down
inline constexpr CommandCode kCommandLeft = -75;    // Left arrow: the hole goes left
inline constexpr CommandCode kCommandRight = -77;   // Right arrow: the hole goes right
inline constexpr CommandCode kCommandUp = -72;      // Up arrow: the hole goes up
inline constexpr CommandCode kCommandQuit = 81;     // Q

// Who looks at the game, each with keys and help of its own.
enum class Viewer {
  kSysop,     // the door's own screen and keyboard
  kCaller,    // the caller's program
  kTerminal,  // a caller playing in a terminal of their own
};
inline constexpr size_t kViewerCount = 3;

// One line of a help box: the keys, then what they do. Empty keys: the play
// graphics' help box lists the command for every viewer.
struct HelpLine {
  std::string_view keys;
  std::string_view text;
};

// Up to this many keys or byte strings in one column of a row.
inline constexpr size_t kMostKeysOfACommand = 7;

template <typename T>
struct KeyList {
  std::array<T, kMostKeysOfACommand> items{};
  size_t count = 0;
  constexpr KeyList() = default;
  constexpr KeyList(std::initializer_list<T> list) {
    for (const T& item : list) items[count++] = item;
  }
  constexpr const T* begin() const { return items.data(); }
  constexpr const T* end() const { return items.data() + count; }
};

// What a command does to the game (board_view/play_command.h carries it out).
enum class Action {
  kSelect,   // selects direction as the next move
  kMove,     // performs the selected move, with its slide
  kHelp,     // the help box, until a key
  kPicture,  // the whole picture, until a key
  kNumbers,  // the tile numbers, until a key
  kClock,    // the clock in the hole on or off
  kQuit,     // ends the game unsolved
};

struct Command {
  CommandCode code = kCommandNone;  // what commandInput returns for it
  char letter = 0;                  // the client's letter, either way on the line
  Action action = Action::kSelect;
  Direction direction = Direction::kWest;  // the move a kSelect selects
  // The keyboard's keys that give code (the door's console and the caller's
  // program), by their own codes (minus the scan code of an extended key,
  // else the upper-case character: characters match in either case).
  KeyList<CommandCode> keys{};
  // A key that means the same but keeps a code of its own: the digits
  // 8 2 4 6 select as the arrows do and are returned as 56, 50, 52, 54.
  CommandCode digit = kCommandNone;
  // Keys only the caller's program takes for the command, by their codes.
  KeyList<CommandCode> callerKeys{};
  // What a caller's terminal sends for it: single bytes, or escape
  // sequences in their plain form (ESC [, the first parameter, none for 1,
  // and the final byte: "\x1b[A" for ESC [ A, ESC [ 1 ; 5 A and ESC [ ; 2 A,
  // "\x1b[11~" for ESC [ 11 ; 2 ~; ESC O and one byte; ESC [ [ and one byte).
  // The first sequence is also what the caller's program sends a board for
  // the keyboard's extended key (client/board_keys.h).
  KeyList<std::string_view> terminalBytes{};
  // Its line in each viewer's help (indexed by Viewer).
  std::array<HelpLine, kViewerCount> help{};
};

// Every command, in the order the sysop's help names the client's letters.
inline constexpr Command kCommands[] = {
    {.code = kCommandUp,
     .letter = 'U',
     .direction = Direction::kNorth,
     .keys = {kCommandUp},
     .digit = '8',
     .terminalBytes = {"\x1b[A", "\x1bOA", "8"}},
    {.code = kCommandDown,
     .letter = 'D',
     .direction = Direction::kSouth,
     .keys = {kCommandDown},
     .digit = '2',
     .terminalBytes = {"\x1b[B", "\x1bOB", "2"}},
    {.code = kCommandLeft,
     .letter = 'L',
     .direction = Direction::kEast,
     .keys = {kCommandLeft},
     .digit = '4',
     .terminalBytes = {"\x1b[D", "\x1bOD", "4"}},
    {.code = kCommandRight,
     .letter = 'R',
     .direction = Direction::kWest,
     .keys = {kCommandRight},
     .digit = '6',
     .terminalBytes = {"\x1b[C", "\x1bOC", "6"}},
    {.code = kCommandMove,
     .letter = 'E',
     .action = Action::kMove,
     .keys = {kCommandMove},
     .callerKeys = {'E'},
     .terminalBytes = {"\r", "\n"}},
    {.code = kCommandPicture,
     .letter = 'S',
     .action = Action::kPicture,
     .keys = {kCommandPicture},
     .callerKeys = {'S'},
     .terminalBytes = {" ", "S", "s"}},
    {.code = kCommandNumbers,
     .letter = 'C',
     .action = Action::kNumbers,
     .keys = {kCommandNumbers},
     .terminalBytes = {"C", "c"}},
    {.code = kCommandClock,
     .letter = 'T',
     .action = Action::kClock,
     .keys = {kCommandClock},
     .terminalBytes = {"T", "t"}},
    {.code = kCommandHelp,
     .letter = 'H',
     .action = Action::kHelp,
     .keys = {kCommandHelp, 'H', '?'},
     .terminalBytes = {"\x1bOP", "\x1b[11~", "\x1b[[A", "\x1b[P", "H", "h", "?"},
     .help = {{{"F1, H or ?", "this help"},
               {"F1, H or ?", "this help"},
               {"F1, H or ?", "this help"}}}},
    {.code = kCommandQuit,
     .letter = 'Q',
     .action = Action::kQuit,
     .keys = {kCommandQuit},
     .terminalBytes = {"Q", "q"},
     .help = {{{"Q", "quit (a local game is saved)"},
               {"Q", "quit (kept for next time)"},
               {"Q", "quit (kept for next time)"}}}},
};

// The client letters the play loop accepts: every command's.
inline constexpr size_t kCommandCount = std::size(kCommands);
inline constexpr std::array<char, kCommandCount> kPlayLetterArray = [] {
  std::array<char, kCommandCount> letters{};
  for (size_t i = 0; i < kCommandCount; ++i) letters[i] = kCommands[i].letter;
  return letters;
}();
inline constexpr std::string_view kPlayLetters{kPlayLetterArray.data(), kPlayLetterArray.size()};

// The byte that acknowledges a command letter, either way.
inline constexpr char kAcknowledgement = '\xFB';
// Sent by the door when the sysop's key ends an any-key wait.
inline constexpr char kLocalKeyEndedWait = 'X';
// Sent by the door when the caller's on-line time has run out.
inline constexpr char kOnlineTimeOver = '>';

// The command of a code: its own, or its digit's; nothing for any other.
const Command* commandFor(CommandCode code);

// The command of a client's letter, matched exactly (capitals only);
// nothing for any other byte.
const Command* commandForLetter(char letter);

// The code of a client's letter; nothing for a byte that is no letter.
std::optional<CommandCode> codeForClientLetter(char letter);

// The client's letter for a command code (the digit codes give the arrows'
// letters); nothing for a code that has none.
std::optional<char> clientLetterFor(CommandCode code);

// The code of a local key: a command's code for one of its keys, else minus
// the scan code of an extended key or the character code of its upper-case
// form (so the digits keep 50 to 56, and Z gives 90).
CommandCode codeForKey(platform::Key key);

// The client's letter for a key of the caller's program: the keyboard's
// keys and the caller's own (E and S); nothing for a key without one.
std::optional<char> letterForCallerKey(platform::Key key);

// The client's letter for what a terminal sent: one byte, or an escape
// sequence in its plain form (see Command::terminalBytes); 0 for none.
char letterForTerminalBytes(std::string_view bytes);

// The bytes a terminal sends for an extended key of a command (the first
// escape sequence of its row); empty when no command has that scan code.
std::string_view terminalBytesForScanCode(uint8_t scanCode);

// The help lines of a viewer's own keys, in table order (the commands the
// play graphics' help box does not list).
struct ViewerHelp {
  std::array<HelpLine, kCommandCount> lines{};
  size_t count = 0;
};
constexpr ViewerHelp helpLinesFor(Viewer viewer) {
  ViewerHelp help;
  for (const Command& c : kCommands) {
    const HelpLine& line = c.help[static_cast<size_t>(viewer)];
    if (!line.keys.empty()) help.lines[help.count++] = line;
  }
  return help;
}

// The client's letters, each followed by a blank but the last: the letters
// a caller's program sends, for the sysop's help.
std::string_view spacedPlayLetters();

}  // namespace talvenik::puzzle
