/*
 * Builds the bytes of a league file and reads them back strictly. Encoding appends the lines in
 * order and ends with a checksum of all it has written so far. Decoding walks the same order with
 * one cursor, which checks each line's prefix and length, and stops at the first line that does
 * not hold, naming the cause. The checksum is compared last, after the layout has held, so damage
 * that breaks a line is reported as such and not as a wrong checksum.
 */
#include "league/league_file.h"

#include <array>
#include <cstdio>

#include "puzzle/score_file.h"

namespace talvenik::league {

namespace {

constexpr std::string_view kMagic = "TALVENIK LEAGUE FILE ";

// Entry n is the CRC of the single byte n, low bit first: eight shifts, folding in the polynomial
// whenever a 1 drops out. For n = 128, seven shifts leave 1 and the eighth gives 0xEDB88320.
constexpr std::array<uint32_t, 256> crcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = crcTable();

// Zero-padded to eight digits, as the decoder wants exactly eight: 255 gives "000000FF". The ninth
// byte is for the terminating NUL.
std::string hex8(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

// Does not check bounds: text must reach at + count.
bool digitsAt(std::string_view text, size_t at, size_t count) {
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// "YYYY-MM-DD HH:MM:SS" in digits where digits go.
bool isMadeTime(std::string_view text) {
  // The length test must stay first, since every index after it relies on 19 bytes being there.
  return text.size() == 19 && digitsAt(text, 0, 4) && text[4] == '-' && digitsAt(text, 5, 2) &&
         text[7] == '-' && digitsAt(text, 8, 2) && text[10] == ' ' && digitsAt(text, 11, 2) &&
         text[13] == ':' && digitsAt(text, 14, 2) && text[16] == ':' && digitsAt(text, 17, 2);
}

// Reads the file's lines in order; every step says whether its line held.
class Lines {
 public:
  explicit Lines(std::string_view bytes) : bytes_(bytes) {}
  // The next line after prefix, without its LF; nothing when the line does
  // not start with prefix or has no LF within limit bytes.
  std::optional<std::string_view> next(std::string_view prefix, size_t limit) {
    // Counted before any test, so that after a failure line() is the number of the line that
    // failed; at_ moves only on success.
    ++line_;
    const std::string_view rest = bytes_.substr(at_);
    if (!rest.starts_with(prefix)) return std::nullopt;
    const size_t end = rest.find('\n', prefix.size());
    if (end == std::string_view::npos || end - prefix.size() > limit) return std::nullopt;
    at_ += end + 1;
    return rest.substr(prefix.size(), end - prefix.size());
  }
  // A line of exactly length bytes after prefix (which may hold LF bytes
  // only as their last).
  std::optional<std::string_view> fixed(std::string_view prefix, size_t length) {
    ++line_;
    const std::string_view rest = bytes_.substr(at_);
    // The end is found by length, not by searching for LF. The size test comes first, to keep the
    // index after it within the view.
    if (!rest.starts_with(prefix) || rest.size() < prefix.size() + length + 1 ||
        rest[prefix.size() + length] != '\n') {
      return std::nullopt;
    }
    at_ += prefix.size() + length + 1;
    return rest.substr(prefix.size(), length);
  }
  int line() const { return line_; }
  size_t at() const { return at_; }

 private:
  // A view, as are the results of next and fixed: the caller's bytes must outlive them.
  std::string_view bytes_;
  size_t at_ = 0;
  int line_ = 0;
};

}  // namespace

bool isLeagueName(std::string_view text) {
  if (text.empty() || text.size() > kLeagueNameLimit) return false;
  for (char c : text) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
          c == '-')) {
      return false;
    }
  }
  return true;
}

std::string leagueNameOf(std::string_view text) {
  std::string name(text);
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

// Starts from all ones and inverts at the end, so no bytes at all give 0.
uint32_t leagueChecksum(std::string_view bytes) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) c = kCrcTable[(c ^ byte) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::string encodeLeagueFile(const LeagueFile& file) {
  std::string bytes = std::string(kMagic) + std::to_string(kLeagueFormatVersion) + "\n";
  bytes += "league: " + file.league + "\n";
  bytes += "from: " + addressText(file.from) + "\n";
  bytes += "made: " + file.made + "\n";
  for (const std::string& record : file.records) bytes += "record: " + record + "\n";
  // The sum is taken before this line is appended, so it covers everything up to the last record's
  // LF.
  bytes += "check: " + hex8(leagueChecksum(bytes)) + "\n";
  return bytes;
}

std::optional<LeagueFile> decodeLeagueFile(std::string_view bytes, std::string* fault) {
  const auto refuse = [&](std::string why) -> std::optional<LeagueFile> {
    if (fault) *fault = std::move(why);
    return std::nullopt;
  };
  if (bytes.size() > kLeagueFileLimit) {
    return refuse("oversized (" + std::to_string(bytes.size()) + " bytes)");
  }
  if (!bytes.starts_with(kMagic)) {
    // A file that is just the beginning of the magic, even an empty one, counts as cut short.
    return kMagic.starts_with(bytes) ? refuse("cut short") : refuse("not a league file");
  }
  Lines lines(bytes);
  const auto version = lines.next(kMagic, 5);
  if (!version)
    return refuse(bytes.find('\n') == std::string_view::npos ? "cut short" : "damaged at line 1");
  if (version->empty() || version->find_first_not_of("0123456789") != std::string_view::npos) {
    return refuse("damaged at line 1");
  }
  if (*version != std::to_string(kLeagueFormatVersion)) {
    return refuse("format version " + std::string(*version) + ", not " +
                  std::to_string(kLeagueFormatVersion));
  }
  // Every later failure: a file that ends early is cut short, any other
  // damaged where its line went wrong.
  const auto broken = [&]() {
    return lines.at() + 1 >= bytes.size() || bytes.find('\n', lines.at()) == std::string_view::npos
               ? refuse("cut short")
               : refuse("damaged at line " + std::to_string(lines.line()));
  };
  LeagueFile file;
  const auto league = lines.next("league: ", kLeagueNameLimit);
  // Each written only as the encoder writes it: upper case, and an address
  // without leading zeros or a domain in capitals.
  if (!league || !isLeagueName(*league) || leagueNameOf(*league) != *league) return broken();
  file.league = leagueNameOf(*league);
  const auto from = lines.next("from: ", 40);
  const auto address = from ? parseFtnAddress(*from) : std::nullopt;
  if (!address || addressText(*address) != *from) return broken();
  file.from = *address;
  const auto made = lines.next("made: ", 19);
  if (!made || !isMadeTime(*made)) return broken();
  file.made = std::string(*made);
  for (int n = 0; n < puzzle::kTableSlots; ++n) {
    const auto record = lines.fixed("record: ", puzzle::kScoreRecordLength);
    if (!record) return broken();
    // A record left out has still been consumed, so the cursor and line count stay right, but
    // records may end up with fewer than kTableSlots entries.
    if (puzzle::isScoreRecord(*record)) file.records.emplace_back(*record);
  }
  // Kept before the check line is read, because reading it moves the cursor past the bytes the sum
  // covers.
  const size_t checked = lines.at();
  const auto check = lines.next("check: ", 8);
  if (!check || check->size() != 8) return broken();
  if (lines.at() != bytes.size()) {
    return refuse("damaged at line " + std::to_string(lines.line() + 1));
  }
  // Compared as text, so the right sum in lower-case digits is refused too.
  if (*check != hex8(leagueChecksum(bytes.substr(0, checked)))) return refuse("wrong checksum");
  return file;
}

}  // namespace talvenik::league
