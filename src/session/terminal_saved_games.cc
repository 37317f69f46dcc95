/*
 * Turns a caller's name into a file name of its own and loads, keeps or removes that caller's
 * unfinished game there; a change to how the name is formed would leave games already kept
 * unfound.
 */
#include "session/terminal_saved_games.h"

#include <cctype>

#include "installation/installation_files.h"
#include "session/unfinished_game.h"

namespace talvenik::session {

namespace {

constexpr size_t kShortFormLength = 12;

// The name as it counts: blanks around it cut, capitals.
std::string countedName(std::string_view callerName) {
  size_t first = 0;
  size_t last = callerName.size();
  while (first < last && callerName[first] == ' ') ++first;
  while (last > first && callerName[last - 1] == ' ') --last;
  std::string name(callerName.substr(first, last - first));
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// FNV-1a, 64 bits: stable across builds and hosts, as a file name must be.
uint64_t nameHash(std::string_view name) {
  uint64_t hash = 0xCBF29CE484222325ULL;
  for (const char c : name) {
    // Without the cast, a byte above 127 would be sign-extended where char is signed, and the hash
    // would differ between hosts.
    hash ^= static_cast<uint8_t>(c);
    hash *= 0x100000001B3ULL;
  }
  return hash;
}

}  // namespace

// The hash covers the whole counted name, so "Ann Caller" and "AnnCaller" share the short form
// ANNCALLER but differ after the dash. A blank name gives no file.
std::optional<std::string> terminalSavedGameFile(std::string_view callerName) {
  const std::string name = countedName(callerName);
  if (name.empty()) return std::nullopt;
  std::string shortForm;
  for (const char c : name) {
    if (shortForm.size() == kShortFormLength) break;
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) shortForm += c;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string hash(16, '0');
  uint64_t h = nameHash(name);
  // Filled from the lowest four bits backwards, so leading zeros stay and the length is fixed.
  for (int i = 15; i >= 0; --i, h >>= 4) hash[static_cast<size_t>(i)] = kHex[h & 0xF];
  return installation::fileOfPattern(installation::kCallerGamePattern, shortForm + "-" + hash);
}

std::string loadTerminalGame(Door& door, std::string_view callerName) {
  const std::optional<std::string> file = terminalSavedGameFile(callerName);
  // The directory is joined as it stands, so programDir must end in a separator.
  if (!file || !door.files.fileExists(door.programDir + *file)) return "";
  return checkSavedPuzzle(door, *file);
}

bool keepTerminalGame(Door& door, std::string_view callerName, const puzzle::PuzzleBoard& board,
                      int32_t secondsPlayed, std::string_view pictureName) {
  const std::optional<std::string> file = terminalSavedGameFile(callerName);
  // A blank name returns false before anything is written.
  return file && keepSavedGame(door, *file, board, secondsPlayed, pictureName);
}

void removeTerminalGame(Door& door, std::string_view callerName) {
  if (const std::optional<std::string> file = terminalSavedGameFile(callerName)) {
    removeSavedGame(door, *file);
  }
}

}  // namespace talvenik::session
