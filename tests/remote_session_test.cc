// Whole remote sessions of the built door on a kernel pty against the
// scripted remote client, every byte the door sends checked.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "puzzle/protocol_constants.h"
#include "puzzle/saved_puzzle.h"
#include "puzzle/score_file.h"
#include "tests/door_process.h"
#include "tests/remote_client.h"
#include "toolbox/text.h"

namespace talvenik::tests {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const puzzle::ProtocolConstants kProtocol;
const std::string kBoard = "Talvenik Test Board";  // the default installation's
const std::string kFarewell = "\x1b[23H\x1b[0CReturning to " + kBoard;

std::string boardField() {
  std::string field = kBoard;
  field.resize(25, ' ');
  return field;
}

// The client's score file: a fresh table with one time from another board.
puzzle::ScoreTables clientTables() {
  puzzle::ScoreTables tables = puzzle::freshScoreTables();
  puzzle::insertScore(tables.table, puzzle::makeScoreRecord(190, "Bob Remote", "Other Board"));
  return tables;
}

// A received file cut to its real length; the rest must be SUB filler.
std::string cutPadding(const std::string& received, size_t length) {
  EXPECT_GE(received.size(), length);
  EXPECT_LT(received.size(), length + 128);
  EXPECT_EQ(std::string(received.size() - length, '\x1A'), received.substr(length));
  return received.substr(0, length);
}

// The time of a record, HH:MM:SS, in seconds.
int recordSeconds(const std::string& record) {
  return std::stoi(record.substr(0, 2)) * 3600 + std::stoi(record.substr(3, 2)) * 60 +
         std::stoi(record.substr(6, 2));
}

class RemoteSessionTest : public ::testing::Test {
 protected:
  void SetUp() override { door_.writeDropFile(); }

  // Runs the script; a step that fails stops it with the reason.
  template <typename Script>
  void play(Script script) {
    try {
      script();
    } catch (const ScriptError& error) {
      ADD_FAILURE() << error.what() << "\nthe door sent " << client().received().size() << " bytes";
    }
  }

  RemoteClient& client() {
    if (!client_) client_ = std::make_unique<RemoteClient>(door_.callerLine());
    return *client_;
  }

  // From the activation to the merged score file, which is checked.
  void upToTheQuestion() {
    client().activate();
    client().versionAndBoard(boardField());
    client().sendFile(puzzle::encodeScoreFile(clientTables(), kProtocol.scoreKey));
    const std::string merged = cutPadding(client().receiveFile(), puzzle::kScoreFileLength);
    const puzzle::ScoreTables tables = puzzle::readScoreFile(merged, kProtocol.scoreKey);
    EXPECT_EQ(clientTables().table, tables.table);
    EXPECT_EQ(puzzle::freshScoreTables().localTable, tables.localTable);
  }

  // The closing screen's key, the last line, the end.
  void closingScreen() {
    client().anyKeyUntilDoorSends(40s);
    client().expect(kFarewell);
    client().expectClosed();
    EXPECT_EQ(0, door_.waitForExit(3s));
    EXPECT_FALSE(std::filesystem::exists(door_.dir() / "ERROR.LOG")) << door_.readFile("ERROR.LOG");
  }

  DoorProcess door_;
  std::unique_ptr<RemoteClient> client_;
};

TEST_F(RemoteSessionTest, WholeGameWithANewPuzzleQuitAfterEveryCommand) {
  door_.start();
  play([&] {
    upToTheQuestion();
    client().send("NO");
    const std::string word = client().take(12);
    const std::string name = toolbox::trimBlanks(word);
    ASSERT_TRUE(name == "FIG1.PUZ" || name == "FIG2.PUZ" || name == "FIG3.PUZ") << word;
    EXPECT_EQ(name + std::string(12 - name.size(), ' '), word);
    client().send("Puz\xFB");
    const std::string file = door_.readFile(name);
    const size_t length = 7 + (static_cast<uint8_t>(file[5]) | static_cast<uint8_t>(file[6]) << 8);
    EXPECT_EQ(file, cutPadding(client().receiveFile(), length));

    client().expect("SYNCH");
    client().send("SYNCH");
    client().anyKeyUntilDoorSends();
    const std::vector<int> tiles = client().placements();
    puzzle::TileArray tileAt{};
    for (int p = 1; p <= 40; ++p) tileAt[p] = static_cast<int16_t>(tiles[p]);
    EXPECT_TRUE(puzzle::isSolvable(tileAt));

    // Moves, a refused move, the clock twice, and the three screens, each
    // left with a key.
    for (char letter : std::string("EUETTDERLE")) client().command(letter);
    for (char letter : std::string("HSC")) {
      client().command(letter);
      client().send(" ");
    }
    client().command('Q');
    closingScreen();
  });
  EXPECT_FALSE(std::filesystem::exists(door_.dir() / "UTIL9.TB"));
}

}  // namespace
}  // namespace talvenik::tests
