/*
 * Turns the league's memory between runs into lines of text and back. Each line begins with a word
 * that says what it holds, and the reader takes lines one by one, skipping those it cannot use.
 * Checksums read from the file go through the same bounded list as new imports, so both obey one
 * limit.
 */
#include "league/league_state.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace talvenik::league {

namespace {

// Takes exactly eight digits with capitals only, the form hexText writes: "0000ABCD" gives 43981,
// "0000abcd" nothing. Eight digits of four bits just fill the value, so it cannot overflow.
std::optional<uint32_t> hex8(std::string_view text) {
  if (text.size() != 8) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  return value;
}

std::string hexText(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

// A line of our own is printable ASCII; anything else is damage.
bool plain(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 32 && c < 127; });
}

}  // namespace

bool LeagueState::wasImported(uint32_t checksum) const {
  return std::find(imported.begin(), imported.end(), checksum) != imported.end();
}

// Does not look for duplicates: a checksum added twice takes two places and can push out an older
// one. At 101 entries the first is erased, leaving the newest 100.
void LeagueState::rememberImport(uint32_t checksum) {
  imported.push_back(checksum);
  if (imported.size() > kRememberedFiles) {
    imported.erase(imported.begin(), imported.end() - kRememberedFiles);
  }
}

LeagueState decodeLeagueState(std::string_view bytes) {
  LeagueState state;
  // A line that crosses the limit loses its LF here and is then dropped as cut short.
  bytes = bytes.substr(0, kLeagueStateLimit);
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) break;  // a last line cut short
    const std::string_view line = bytes.substr(at, end - at);
    // Moved on before the line is judged, or a skipped line would be read again forever.
    at = end + 1;
    if (!plain(line)) continue;
    if (line.starts_with("sent ")) {
      // The last blank parts address from digest. In "sent 2:5020/100 0000ABCD" it is at 15, so
      // the address is the 10 characters from 5. With no address it is at 4 and the line is passed
      // over.
      const size_t blank = line.rfind(' ');
      const auto digest = hex8(line.substr(blank + 1));
      if (blank > 5 && digest && state.sent.size() < 1000) {
        state.sent[std::string(line.substr(5, blank - 5))] = *digest;
      }
    } else if (line.starts_with("imported ")) {
      if (const auto checksum = hex8(line.substr(9))) state.rememberImport(*checksum);
    } else if (line.starts_with("last-import ")) {
      state.lastImport = line.substr(12);
    } else if (line.starts_with("last-bad ")) {
      state.lastBad = line.substr(9);
    }
  }
  return state;
}

// The map keeps boards in order, so equal states give equal bytes. The two last texts must be
// printable ASCII without LF, or they are not read back whole.
std::string encodeLeagueState(const LeagueState& state) {
  std::string bytes;
  for (const auto& [board, digest] : state.sent)
    bytes += "sent " + board + " " + hexText(digest) + "\n";
  for (const uint32_t checksum : state.imported) bytes += "imported " + hexText(checksum) + "\n";
  if (!state.lastImport.empty()) bytes += "last-import " + state.lastImport + "\n";
  if (!state.lastBad.empty()) bytes += "last-bad " + state.lastBad + "\n";
  return bytes;
}

}  // namespace talvenik::league
