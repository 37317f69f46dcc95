/*
 * Turns the text of a league configuration into either a complete LeagueConfig or a list of
 * problems, not both. readLeagueConfig fetches the bytes through the file layer and hands them to
 * parseLeagueConfig, which goes through the lines once, filling a local config and noting what it
 * refuses. A refused line does not end the parse, so the sysop sees the faults of all lines
 * together. What only the whole file can show, such as a missing setting or equal directories, is
 * checked after the last line. The config is handed out only if the problem list is still empty.
 */
#include "league/league_config.h"

#include "league/league_file.h"

namespace talvenik::league {

namespace {

// The views point into line, so the text behind it must outlive the result. Blanks at the end
// leave at equal to start, which adds no empty word.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> result;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    const size_t start = at;
    while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
    if (at > start) result.push_back(line.substr(start, at - start));
  }
  return result;
}

// Changes ASCII letters only, whatever the locale; other bytes pass as they are.
std::string lower(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

// A directory as the configuration takes it: absolute, '/' at the end
// dropped (but for the root).
std::optional<std::string> directoryPath(std::string_view text) {
  // Empty text fails here too, so path below holds at least the '/'.
  if (!text.starts_with('/')) return std::nullopt;
  std::string path(text);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

constexpr char kAddressForm[] = "zone:net/node[.point][@domain]";

}  // namespace

// The pointer leads into boards and is good only until boards changes or the config goes.
const LeagueBoard* LeagueConfig::board(const FtnAddress& address) const {
  for (const LeagueBoard& b : boards) {
    if (sameAddress(b.address, address)) return &b;
  }
  return nullptr;
}

LeagueConfigRead parseLeagueConfig(std::string_view bytes) {
  LeagueConfigRead read;
  if (bytes.size() > kLeagueConfigLimit) {
    read.problems.push_back({0, "larger than " + std::to_string(kLeagueConfigLimit) + " bytes"});
    return read;
  }
  LeagueConfig config;
  // A flag is set only once a valid value is stored. A file whose one league line is refused
  // therefore gets that line's problem and "no league line" as well.
  bool haveName = false, haveSelf = false, haveOutbound = false, haveInbound = false;
  int number = 0;
  size_t at = 0;
  while (at < bytes.size()) {
    // Blank and comment lines count too, so the number matches what an editor shows.
    ++number;
    size_t end = bytes.find('\n', at);
    // A last line without LF ends at the end of the text; at then lies past it and the loop stops.
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(at, end - at);
    // Moves on before the checks, since each continue below relies on it.
    at = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    const auto problem = [&](std::string why) {
      read.problems.push_back({number, std::move(why)});
    };
    if (line.size() > kLeagueLineLimit) {
      problem("longer than " + std::to_string(kLeagueLineLimit) + " characters");
      continue;
    }
    bool control = false;
    // As unsigned char, bytes from 128 up are not taken for negative and refused. This comes
    // before the '#' test, so comment lines must pass it as well.
    for (unsigned char c : line) control = control || (c < 32 && c != '\t') || c == 127;
    if (control) {
      problem("holds a control character");
      continue;
    }
    const std::vector<std::string_view> w = words(line);
    // '#' counts only at the first word: "board 2:5020/200 send # x" has too many values and is
    // refused.
    if (w.empty() || w[0].starts_with('#')) continue;
    const std::string keyword = lower(w[0]);
    const size_t values = w.size() - 1;
    // Only looks at the flag; the caller sets it after storing the value, so the first valid value
    // stays.
    const auto once = [&](bool& seen) {
      if (seen) {
        problem(keyword + " is given twice");
        return false;
      }
      return true;
    };
    if (keyword == "league") {
      if (values != 1 || !isLeagueName(w[1])) {
        problem("league needs one name of 1 to 8 letters, digits, _ or -");
        continue;
      }
      // Asked after the value check, so a second league line with a bad name is reported for its
      // name.
      if (!once(haveName)) continue;
      config.name = leagueNameOf(w[1]);
      haveName = true;
    } else if (keyword == "address") {
      const auto address = values == 1 ? parseFtnAddress(w[1]) : std::nullopt;
      if (!address) {
        problem(std::string("address needs one FTN address, ") + kAddressForm);
        continue;
      }
      if (!once(haveSelf)) continue;
      config.self = *address;
      haveSelf = true;
    } else if (keyword == "outbound" || keyword == "inbound") {
      bool& seen = keyword == "outbound" ? haveOutbound : haveInbound;
      const auto path = values == 1 ? directoryPath(w[1]) : std::nullopt;
      if (!path) {
        problem(keyword + " needs one absolute directory path (no blanks)");
        continue;
      }
      if (!once(seen)) continue;
      (keyword == "outbound" ? config.outbound : config.inbound) = *path;
      seen = true;
    } else if (keyword == "board") {
      const auto address = values >= 1 ? parseFtnAddress(w[1]) : std::nullopt;
      if (!address) {
        problem(std::string("board needs an FTN address, ") + kAddressForm);
        continue;
      }
      if (values > 2 || (values == 2 && lower(w[2]) != "send")) {
        problem("after a board's address only the word send may follow");
        continue;
      }
      // Looked up before the limit, so a repeated board in a full list is reported as a repeat.
      if (config.board(*address)) {
        problem("board " + addressText(*address) + " is given twice");
        continue;
      }
      // One board is added at a time, so equality is enough: the 201st board is refused.
      if (config.boards.size() == kLeagueBoardLimit) {
        problem("more than " + std::to_string(kLeagueBoardLimit) + " boards");
        continue;
      }
      config.boards.push_back({*address, values == 2});
    } else {
      problem("unknown setting " + std::string(w[0]) +
              " (league, address, outbound, inbound or board)");
    }
  }
  if (!haveName) read.problems.push_back({0, "no league line (the league's name)"});
  if (!haveSelf) read.problems.push_back({0, "no address line (this board's FTN address)"});
  if (!haveOutbound) read.problems.push_back({0, "no outbound line (the mailer's outbound)"});
  if (!haveInbound) read.problems.push_back({0, "no inbound line (the protected inbound)"});
  if (config.boards.empty()) read.problems.push_back({0, "no board line: a league needs boards"});
  // Without the flags, two missing paths would compare equal as empty strings. directoryPath has
  // cut the ends, so "/x" and "/x/" count as the same.
  if (haveOutbound && haveInbound && config.outbound == config.inbound) {
    read.problems.push_back({0, "outbound and inbound are the same directory"});
  }
  if (haveSelf && config.board(config.self)) {
    read.problems.push_back(
        {0, "this board's own address " + addressText(config.self) + " is listed as a board"});
  }
  // Without a config there is thus at least one problem, which takePartInLeague relies on when it
  // takes the first.
  if (read.problems.empty()) read.config = std::move(config);
  return read;
}

// The name is joined on directly, so programDir must bring its own separator at the end.
bool hasLeagueConfig(toolbox::FileLayer& files, const std::string& programDir) {
  return files.fileExists(programDir + kLeagueConfigFile);
}

LeagueConfigRead readLeagueConfig(toolbox::FileLayer& files, const std::string& programDir) {
  LeagueConfigRead read;
  const int handle =
      files.openFile(programDir + kLeagueConfigFile, toolbox::kReadAccess, toolbox::kDenyWrite);
  if (handle < 0) {
    read.problems.push_back({0, toolbox::errorText(files.lastFileError())});
    return read;
  }
  const int32_t size = files.fileSize(handle);
  std::string bytes;
  // The limit is cast, not size: a negative size made unsigned would look huge. One byte over the
  // limit is enough for parseLeagueConfig to give its own size message.
  if (size > static_cast<int32_t>(kLeagueConfigLimit)) {
    bytes.assign(kLeagueConfigLimit + 1, ' ');  // refused for its size, unread
  } else if (size > 0) {
    bytes.assign(static_cast<size_t>(size), '\0');
    files.readBlock(handle, bytes);
  }
  // Taken before closeFile, so that the outcome of closing cannot replace it.
  const toolbox::FileErrorCode failure = files.lastFileError();
  files.closeFile(handle);
  if (failure != 0) {
    read.problems.push_back({0, toolbox::errorText(failure)});
    return read;
  }
  return parseLeagueConfig(bytes);
}

std::string problemText(const LeagueConfigProblem& problem) {
  return std::string(kLeagueConfigFile) +
         (problem.line > 0 ? " line " + std::to_string(problem.line) : std::string()) + ": " +
         problem.why;
}

}  // namespace talvenik::league
