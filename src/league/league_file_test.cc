/*
 * Checks address parsing and the strict reader of league files, mostly by spoiling a good file.
 * One sample with ten records is encoded, read back, and then cut, altered or extended, and the
 * reader must give the exact reason for each kind of damage. Changes that only the strict rules
 * can catch get a fresh checksum first, so that the checksum cannot be what refuses them.
 */
#include "league/league_file.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "league/ftn_address.h"
#include "puzzle/score_file.h"

namespace talvenik::league {
namespace {

// One real score and nine placeholders for slots 2 to 10 make a full table of ten records.
LeagueFile sample() {
  LeagueFile file{"PUZ", *parseFtnAddress("2:5020/100.3@FidoNet"), "2027-01-04 07:50:00", {}};
  file.records.push_back(puzzle::makeScoreRecord(192, "Ann Caller", "Board A"));
  for (int slot = 2; slot <= 10; ++slot) file.records.push_back(puzzle::placeholderRecord(slot));
  return file;
}

// Turns both outcomes into one text, so a case that is wrongly accepted shows up as "accepted"
// beside the reason that was expected.
std::string refusal(std::string_view bytes) {
  std::string fault;
  if (decodeLeagueFile(bytes, &fault)) return "accepted";
  return fault;
}

TEST(FtnAddressTest, ReadsWhatMailersWriteAndNothingElse) {
  const auto point = parseFtnAddress("2:5020/100.3@FidoNet");
  ASSERT_TRUE(point);
  EXPECT_EQ("2:5020/100.3@fidonet", addressText(*point));
  // An address without a domain matches the same address with one; a missing point or a different
  // domain does not.
  EXPECT_TRUE(sameAddress(*point, *parseFtnAddress("2:5020/100.3")));
  EXPECT_FALSE(sameAddress(*point, *parseFtnAddress("2:5020/100")));
  EXPECT_FALSE(sameAddress(*point, *parseFtnAddress("2:5020/100.3@othernet")));
  for (const char* bad :
       {"", "0:1/2", "2:5020", "2:5020/", "2:5020/100.", "2:5020/100 ", "2:32768/1", "2:123456/1",
        "2:1/2@", "2:1/2@toolongdomain", "2:1/2@a.b", "-2:1/2", "2:1/2.3.4", "+2:1/2"}) {
    EXPECT_FALSE(parseFtnAddress(bad)) << bad;
  }
}

TEST(LeagueFileTest, RoundTripKeepsEveryField) {
  const LeagueFile file = sample();
  const std::string bytes = encodeLeagueFile(file);
  ASSERT_LE(bytes.size(), kLeagueFileLimit);
  std::string fault;
  const auto read = decodeLeagueFile(bytes, &fault);
  ASSERT_TRUE(read) << fault;
  EXPECT_EQ("PUZ", read->league);
  EXPECT_EQ("2:5020/100.3@fidonet", addressText(read->from));
  EXPECT_EQ(file.made, read->made);
  EXPECT_EQ(file.records, read->records);
}

TEST(LeagueFileTest, RecordsThatAreNoScoreRecordsAreLeftOut) {
  LeagueFile file = sample();
  // A copy of the real record replaces the placeholder so that byte 14 falls inside a name. The
  // encoder puts a right checksum over both spoiled records, so the file is accepted and 10 - 2 =
  // 8 records remain.
  file.records[1] = file.records[0];
  file.records[1][14] = '\x1b';  // a terminal control in a name
  file.records[2][0] = 'x';      // a time that is no time
  const auto read = decodeLeagueFile(encodeLeagueFile(file), nullptr);
  ASSERT_TRUE(read);
  EXPECT_EQ(8u, read->records.size());
  EXPECT_EQ(file.records[0], read->records[0]);
}

TEST(LeagueFileTest, DamageIsRefusedWithItsReason) {
  const std::string good = encodeLeagueFile(sample());
  const size_t checkLine = good.rfind("check: ");
  struct Case {
    const char* what;
    std::string bytes;
    std::string fault;
  };
  // The bytes with their check line made right again.
  const auto sealed = [](std::string bytes) {
    // The checksum covers everything before the check line, and the search runs from the end
    // because that line is the last.
    const size_t check = bytes.rfind("check: ");
    char sum[9];
    std::snprintf(sum, sizeof sum, "%08X", leagueChecksum(bytes.substr(0, check)));
    return bytes.substr(0, check) + "check: " + sum + "\n";
  };
  const Case cases[] = {
      {"oversized", good + std::string(kLeagueFileLimit, 'x'),
       "oversized (" + std::to_string(good.size() + kLeagueFileLimit) + " bytes)"},
      {"foreign", "PK\x03\x04" + good, "not a league file"},
      {"empty", "", "cut short"},
      {"newer format", "TALVENIK LEAGUE FILE 2" + good.substr(good.find('\n')),
       "format version 2, not 1"},
      {"cut in a record", good.substr(0, 300), "cut short"},
      {"cut before the check", good.substr(0, checkLine), "cut short"},
      {"one byte more", good + "\n", "damaged at line 16"},
      {"a CR LF file",
       [&] {
         std::string crlf = good;
         crlf.insert(crlf.find('\n'), "\r");
         return crlf;
       }(),
       "damaged at line 1"},
      {"a name byte changed",
       [&] {
         std::string changed = good;
         // "Bnn Caller" is as good a name as before, so nothing but the checksum can tell.
         changed[good.find("Ann")] = 'B';
         return changed;
       }(),
       "wrong checksum"},
      {"league name too long",
       [&] {
         std::string changed = good;
         changed.replace(changed.find("PUZ"), 3, "PUZZLERSX");
         return changed;
       }(),
       "damaged at line 2"},
      // Read as other texts are, but not as the encoder writes them: the
      // strict reader takes only the one way of writing each.
      {"a league name in lower case",
       [&] {
         std::string changed = good;
         changed.replace(changed.find("PUZ"), 3, "puz");
         return sealed(changed);
       }(),
       "damaged at line 2"},
      {"an address with a leading zero",
       [&] {
         std::string changed = good;
         changed.replace(changed.find("from: 2:"), 8, "from: 02:");
         return sealed(changed);
       }(),
       "damaged at line 3"},
      {"an address's domain in capitals",
       [&] {
         std::string changed = good;
         changed.replace(changed.find("@fidonet"), 8, "@FIDONET");
         return sealed(changed);
       }(),
       "damaged at line 3"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.fault, refusal(c.bytes)) << c.what;
}

TEST(LeagueFileTest, NoCutAndNoSingleByteChangeIsAccepted) {
  const std::string good = encodeLeagueFile(sample());
  // Lengths run from 0 to one byte short of the whole, so even a file lacking just its last LF
  // must be refused.
  for (size_t length = 0; length < good.size(); ++length) {
    EXPECT_NE("accepted", refusal(good.substr(0, length))) << length;
  }
  for (size_t at = 0; at < good.size(); ++at) {
    std::string changed = good;
    // Flipping the lowest bit always gives a different byte, for example '0' becomes '1'. The loop
    // also reaches the check line and the line ends, and any reason for refusal will do.
    changed[at] = static_cast<char>(changed[at] ^ 0x01);
    EXPECT_NE("accepted", refusal(changed)) << at;
  }
}

}  // namespace
}  // namespace talvenik::league
