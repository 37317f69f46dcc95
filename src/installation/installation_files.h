// Every file of an installation by its role: the one spelling of each name
// for the door, the sysop's tools, the caller's program and the build. The
// build reads the screens' rows and the names of the configuration, the
// score file and the bulletin templates from this file
// (cmake/installation_files.cmake): it makes each screen from art/ (the
// name's stem + ".ANS"), installs it in the package and builds it into the
// client. Keep those in the forms below, one string each.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace talvenik::installation {

// The screens the door loads from the installation (the caller's program
// carries the default ones built in).
enum class Screen { kPlayGraphics, kWinScreen, kClosingScreen, kTitle };

struct ScreenFile {
  Screen screen;
  const char* name;
  const char* what;  // in the sysop's words
};

inline constexpr ScreenFile kScreenFiles[] = {
    {Screen::kPlayGraphics, "UTIL1.TB", "the play graphics"},
    {Screen::kWinScreen, "UTIL2.TB", "the win screen"},
    {Screen::kClosingScreen, "UTIL3.TB", "the closing screen"},
    {Screen::kTitle, "UTIL4.TB", "the title"},
};

// The file name of screen.
constexpr const char* screenFile(Screen screen) {
  for (const ScreenFile& row : kScreenFiles) {
    if (row.screen == screen) return row.name;
  }
  return "";
}

// The sysop's configuration.
inline constexpr char kConfigurationFile[] = "TALVENIK.CFG";
// The pictures: the files this pattern finds (puzzle::isPictureName says
// which of them the door offers).
inline constexpr char kPicturePattern[] = "FIG*.PUZ";
// The two score tables.
inline constexpr char kScoreFile[] = "UTIL5.TB";
// The lock every writer of the score file and the bulletins takes.
inline constexpr char kScoreLockFile[] = "UTIL5.LCK";
// The local player's unfinished game.
inline constexpr char kSavedGameFile[] = "UTIL9.TB";
// The templates of the three score bulletins, in the order of the
// configuration's bulletin lines.
inline constexpr std::array<const char*, 3> kBulletinTemplates = {"UTIL6.TB", "UTIL7.TB",
                                                                  "UTIL8.TB"};
// Where the door and the league log what went wrong.
inline constexpr char kErrorLog[] = "ERROR.LOG";

// Files named per node, per caller or per win: the pattern finds them all,
// and fileOfPattern names one.
//
// Callers' unfinished terminal games.
inline constexpr char kCallerGamePattern[] = "CALLER-*.TB";
// Wins kept until the score file holds them.
inline constexpr char kKeptWinPattern[] = "WIN-*.TB";
// A node's exchange of score tables with the caller's program ("*": the
// node's tag).
inline constexpr char kExchangeFilePattern[] = "RMTSCORE.*";

// The league's own: its configuration, what its runs remember, and the
// directory where files that do not read are moved.
inline constexpr char kLeagueConfigFile[] = "LEAGUE.CFG";
inline constexpr char kLeagueStateFile[] = "LEAGUE.DAT";
inline constexpr char kLeagueBadDirectory[] = "bad";

// The name pattern gives with its '*' replaced by part.
inline std::string fileOfPattern(std::string_view pattern, std::string_view part) {
  const size_t star = pattern.find('*');
  std::string name(pattern.substr(0, star));
  name += part;
  if (star != std::string_view::npos) name += pattern.substr(star + 1);
  return name;
}

}  // namespace talvenik::installation
