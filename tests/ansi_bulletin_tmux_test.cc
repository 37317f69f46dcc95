// The ANSI score bulletin played through a real terminal (tmux): the tables
// land where the board's callers are meant to see them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "installation/score_bulletins.h"
#include "platform/scratch_directory.h"
#include "puzzle/score_file.h"
#include "tests/tmux_pane.h"

namespace talvenik::tests {
namespace {

// Plays the generated score bulletin through a real 80 by 25 tmux pane and compares the text at
// fixed rows and columns. The test fills both score tables, writes the bulletin to a scratch file,
// shows it in the pane and polls captures until the stamp's time appears. screenRows makes every
// capture 25 rows of 80 bytes, so even an empty one can be indexed.
std::vector<std::string> screenRows(const std::string& capture) {
  std::vector<std::string> rows;
  for (size_t at = 0, end; (end = capture.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string row = capture.substr(at, end - at);
    row.resize(80, ' ');
    rows.push_back(row);
  }
  rows.resize(25, std::string(80, ' '));
  return rows;
}

TEST(AnsiBulletinTerminalTest, TablesLandOnTheirRowsAndColumns) {
  if (system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  platform::ScratchDirectory dir;

  puzzle::ScoreTables tables = puzzle::freshScoreTables();
  for (int i = 0; i < 10; ++i) {
    tables.table[i] = puzzle::makeScoreRecord(60 * (i + 1), "Caller " + std::to_string(i + 1),
                                              "Board " + std::to_string(i + 1));
    tables.localTable[i] =
        puzzle::makeLocalScoreRecord(60 * (i + 1), "Local " + std::to_string(i + 1));
  }
  // The dots stay wherever no table text lands, which the check of the first seven columns relies
  // on.
  std::vector<std::string> templ(23, std::string(78, '.'));
  const installation::BulletinStamp stamp{"12-22-26", "13:05:10", "Brevak Lumis BBS"};
  std::string bytes;
  for (const std::string& line : installation::ansiBulletinLines(templ, tables, stamp)) {
    bytes += line + "\r\n";
  }
  dir.writeFile("B1.ANS", bytes);

  // A socket named by process id gives this run its own tmux server, so kill-server ends no other
  // session.
  const std::string socket = "talvenik-bulletin-" + std::to_string(getpid());
  const std::string tmux = "tmux -L " + socket + " -f /dev/null";
  // The bytes already carry CR LF, so the terminal must not add a CR; the sleep keeps the pane
  // open after cat ends.
  runCommand(tmux + " new-session -d -x 80 -y 25 'stty -onlcr; cat " + dir.path("B1.ANS") +
             "; sleep 30' 2>&1");
  std::vector<std::string> rows;
  // After 300 tries the loop gives up and the checks below fail instead of hanging.
  for (int i = 0; i < 300; ++i) {
    rows = screenRows(runCommand(tmux + " capture-pane -p 2>/dev/null"));
    if (rows[15].find("13:05:10") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  runCommand(tmux + " kill-server 2>/dev/null");

  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(tables.table[i], rows[4 + i].substr(7, 68)) << "row " << 5 + i;
    EXPECT_EQ(".......", rows[4 + i].substr(0, 7));
  }
  EXPECT_EQ("12-22-26", rows[15].substr(9, 8));
  EXPECT_EQ("Brevak Lumis BBS", rows[15].substr((80 - 16) / 2, 16));  // column 33
  EXPECT_EQ("13:05:10", rows[15].substr(69, 8));
  for (int i = 0; i < 5; ++i) {
    // Local entries fill two columns: for i = 0, row 18 holds entry 1 from column 7 and entry 6
    // from column 43.
    EXPECT_EQ(tables.localTable[i], rows[17 + i].substr(6, 34)) << "row " << 18 + i;
    EXPECT_EQ(tables.localTable[i + 5], rows[17 + i].substr(42, 34)) << "row " << 18 + i;
  }
}

}  // namespace
}  // namespace talvenik::tests
