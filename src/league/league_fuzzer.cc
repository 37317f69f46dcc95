// Fuzz harness: what another board and the sysop hand the league. The first
// byte chooses the reader: 0 a league file as decodeLeagueFile reads it, 1
// LEAGUE.CFG as parseLeagueConfig reads it, 2 the bytes as a league file in
// the inbound of an installation, imported. Rules: an accepted league file
// is exactly what the encoder makes of what was read; an accepted
// configuration holds every setting in its range; an import leaves the
// score file whole, no league file in the inbound and the table's times
// only from the table before and the file.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "installation/installation_files.h"
#include "league/league_config.h"
#include "league/league_exchange.h"
#include "league/league_file.h"
#include "platform/fuzz_check.h"
#include "platform/fuzz_scratch.h"
#include "platform/simulated_platform.h"
#include "puzzle/score_file.h"

namespace {

using namespace talvenik;
namespace fs = std::filesystem;

// One key serves the encoding of the first score file, the exchange and the reading back, which
// must agree for the tables to be compared.
constexpr char kKey[] = "Tv8#kQ2mZ";

void leagueFile(const std::string& bytes) {
  std::string fault;
  const auto file = league::decodeLeagueFile(bytes, &fault);
  if (!file) {
    // A refusal must always say why.
    TALVENIK_FUZZ_CHECK(!fault.empty());
    return;
  }
  // The harness passes in more than the limit allows, so this shows that the reader itself
  // enforces it.
  TALVENIK_FUZZ_CHECK(bytes.size() <= league::kLeagueFileLimit);
  TALVENIK_FUZZ_CHECK(league::isLeagueName(file->league));
  TALVENIK_FUZZ_CHECK(file->records.size() <= 10);
  for (const std::string& record : file->records)
    TALVENIK_FUZZ_CHECK(puzzle::isScoreRecord(record));
  // The reader leaves out records that are no score records, and encoding the rest cannot give the
  // same bytes. With all ten present nothing was dropped, so the bytes must match exactly.
  if (file->records.size() == 10) TALVENIK_FUZZ_CHECK(league::encodeLeagueFile(*file) == bytes);
}

void leagueConfig(const std::string& bytes) {
  const league::LeagueConfigRead read = league::parseLeagueConfig(bytes);
  // Counts a last line without its LF too: "a\nb" has one LF and two lines, and empty input has
  // one.
  const int lines = static_cast<int>(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
  for (const auto& problem : read.problems) {
    TALVENIK_FUZZ_CHECK(problem.line >= 0 && problem.line <= lines && !problem.why.empty());
  }
  // A configuration comes back exactly when there are no problems, never a partly read one beside
  // a list of them.
  TALVENIK_FUZZ_CHECK(read.config.has_value() == read.problems.empty());
  if (!read.config) return;
  const league::LeagueConfig& config = *read.config;
  TALVENIK_FUZZ_CHECK(league::isLeagueName(config.name));
  TALVENIK_FUZZ_CHECK(config.outbound.starts_with('/') && config.inbound.starts_with('/'));
  TALVENIK_FUZZ_CHECK(config.outbound != config.inbound);
  TALVENIK_FUZZ_CHECK(!config.boards.empty() && config.boards.size() <= league::kLeagueBoardLimit);
  std::set<std::string> seen;
  for (const auto& board : config.boards) {
    // insert gives false for a text already in the set, so a board listed twice fails here.
    TALVENIK_FUZZ_CHECK(seen.insert(league::addressText(board.address)).second);
    TALVENIK_FUZZ_CHECK(!league::sameAddress(board.address, config.self));
  }
}

void import(const std::string& bytes) {
  const fs::path root = platform::fuzzScratchRoot("league");
  // A failed check can end an earlier run before its own clean-up, and files left from it would
  // spoil this one.
  fs::remove_all(root);
  fs::create_directories(root / "in");
  fs::create_directories(root / "out");
  // Binary mode keeps the fuzzed bytes and the CR LF pairs as given. The stream is a temporary, so
  // each file is closed before the next step.
  const auto write = [&](const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  };
  write(root / installation::kConfigurationFile, "Board B\r\n\r\n\r\n0\r\nB1\r\nB2\r\nB3\r\n\r\n");
  puzzle::ScoreTables before = puzzle::freshScoreTables();
  // One score of our own stands in the table beforehand, so the later checks have an old record to
  // tell from imported ones.
  puzzle::insertScore(before.table, puzzle::makeScoreRecord(300, "Bea", "Board B"));
  write(root / installation::kScoreFile, puzzle::encodeScoreFile(before, kKey));
  write(root / "in" / "0000ABCD.TBL", bytes);
  // The text is fixed and must parse, as the result is used without a test. Both directories have
  // to be absolute, so the scratch root must be too.
  const league::LeagueConfig config =
      *league::parseLeagueConfig("league PUZ\naddress 2:5020/200\noutbound " +
                                 (root / "out").string() + "\ninbound " + (root / "in").string() +
                                 "\nboard 2:5020/100 send\n")
           .config;
  platform::SimulatedPlatform platform;
  toolbox::FileLayer files(platform.files());
  installation::DoorConfig door;
  door.boardName = "Board B";
  door.bulletinFiles = {(root / "B1").string(), (root / "B2").string(), (root / "B3").string()};
  // The exchange works on a copy; before stays as it was for the comparison at the end.
  puzzle::ScoreTables tables = before;
  const league::LeagueSite site{files, platform, root.string() + "/", door, kKey, "001"};
  league::exchangeWithLeague(site, config, tables, false);

  // The file must be gone whatever its bytes were, whether imported or refused.
  TALVENIK_FUZZ_CHECK(!fs::exists(root / "in" / "0000ABCD.TBL"));
  const std::string stored = platform::fuzzFileContents(root / installation::kScoreFile);
  TALVENIK_FUZZ_CHECK(stored.size() == puzzle::kScoreFileLength);
  const puzzle::ScoreTables after = puzzle::readScoreFile(stored, kKey);
  // The table in memory and the one on disk must agree after the exchange.
  TALVENIK_FUZZ_CHECK(after.table == tables.table);
  // Decoded again apart from the import, as the measure of what could have come in. If the bytes
  // are refused, file is empty and every record must have been there before.
  const auto file = league::decodeLeagueFile(bytes, nullptr);
  for (const std::string& record : after.table) {
    const bool wasThere =
        std::find(before.table.begin(), before.table.end(), record) != before.table.end();
    TALVENIK_FUZZ_CHECK(wasThere || (file && std::find(file->records.begin(), file->records.end(),
                                                       record) != file->records.end()));
  }
  fs::remove_all(root);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Without a first byte there is no reader to choose. The upper bound leaves room for files well
  // over the limit, so the oversized refusal is reached as well.
  if (size == 0 || size > 3 * talvenik::league::kLeagueFileLimit) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  // The remainder makes every byte value choose a reader: 7 gives 1, the configuration.
  switch (data[0] % 3) {
    case 0:
      leagueFile(bytes);
      break;
    case 1:
      leagueConfig(bytes);
      break;
    default:
      import(bytes);
      break;
  }
  return 0;
}
