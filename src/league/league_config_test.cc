/*
 * Checks the parser through byte strings alone, without a file layer. One good configuration is
 * the base: it is read and compared setting by setting, then given one wrong line at a time, then
 * made too large. Problems are compared as complete lists of finished texts, so an extra, missing
 * or reordered problem fails a test just as a wrong wording does.
 */
#include "league/league_config.h"

#include <gtest/gtest.h>

namespace talvenik::league {
namespace {

constexpr char kGood[] =
    "# the league\r\n"
    "league  puzzlers\n"
    "\n"
    "Address 2:5020/100\n"
    "outbound /var/spool/ftn/outbound/\n"
    "inbound\t/var/spool/ftn/inbound\n"
    "board 2:5020/200 SEND\n"
    "board 3:1/2.5\n";

std::vector<std::string> problems(const std::string& bytes) {
  std::vector<std::string> texts;
  for (const auto& problem : parseLeagueConfig(bytes).problems)
    texts.push_back(problemText(problem));
  return texts;
}

TEST(LeagueConfigTest, ReadsEverySetting) {
  const LeagueConfigRead read = parseLeagueConfig(kGood);
  // The message is evaluated only on failure, when the problem list has a first entry.
  ASSERT_TRUE(read.config) << problemText(read.problems.front());
  const LeagueConfig& config = *read.config;
  EXPECT_EQ("PUZZLERS", config.name);
  EXPECT_EQ("2:5020/100", addressText(config.self));
  EXPECT_EQ("/var/spool/ftn/outbound", config.outbound);
  EXPECT_EQ("/var/spool/ftn/inbound", config.inbound);
  ASSERT_EQ(2u, config.boards.size());
  EXPECT_TRUE(config.boards[0].sendTo);
  EXPECT_FALSE(config.boards[1].sendTo);
  // Compares pointers: board must return the element itself, not an equal one.
  EXPECT_EQ(&config.boards[1], config.board(*parseFtnAddress("3:1/2.5")));
}

TEST(LeagueConfigTest, EveryWrongLineIsRefusedWithItsNumberAndWhy) {
  struct Case {
    std::string line;
    std::string problem;
  };
  const Case cases[] = {
      {"league", "league needs one name of 1 to 8 letters, digits, _ or -"},
      {"league TOOLONGNAME", "league needs one name of 1 to 8 letters, digits, _ or -"},
      {"league a b", "league needs one name of 1 to 8 letters, digits, _ or -"},
      {"league P", "league is given twice"},
      {"address 2:5020", "address needs one FTN address, zone:net/node[.point][@domain]"},
      {"outbound relative/dir", "outbound needs one absolute directory path (no blanks)"},
      {"inbound /a b", "inbound needs one absolute directory path (no blanks)"},
      {"board", "board needs an FTN address, zone:net/node[.point][@domain]"},
      {"board 2:5020/200 send", "board 2:5020/200 is given twice"},
      {"board 2:5020/201 receive", "after a board's address only the word send may follow"},
      {"board 2:5020/201 send now", "after a board's address only the word send may follow"},
      {"hub 2:5020/201", "unknown setting hub (league, address, outbound, inbound or board)"},
      {"league \x1b[2J", "holds a control character"},
      {std::string(300, 'x'), "longer than 255 characters"},
  };
  // Each row starts again from kGood, so rows do not affect one another. The list of exactly one
  // problem also shows that a refused line leaves the settings before it in force.
  for (const Case& c : cases) {
    EXPECT_EQ(std::vector<std::string>{"LEAGUE.CFG line 9: " + c.problem},
              problems(std::string(kGood) + c.line + "\n"))
        << c.line;
  }
}

TEST(LeagueConfigTest, WhatTheWholeFileLacks) {
  EXPECT_EQ((std::vector<std::string>{"LEAGUE.CFG: no league line (the league's name)",
                                      "LEAGUE.CFG: no address line (this board's FTN address)",
                                      "LEAGUE.CFG: no outbound line (the mailer's outbound)",
                                      "LEAGUE.CFG: no inbound line (the protected inbound)",
                                      "LEAGUE.CFG: no board line: a league needs boards"}),
            problems("# nothing yet\n"));
  // Each line here is valid alone, so both problems come from the checks after the last line;
  // "/x/" equals "/x" once its end is cut.
  EXPECT_EQ((std::vector<std::string>{
                "LEAGUE.CFG: outbound and inbound are the same directory",
                "LEAGUE.CFG: this board's own address 2:5020/100 is listed as a board"}),
            problems("league P\naddress 2:5020/100\noutbound /x\ninbound /x/\n"
                     "board 2:5020/100\n"));
  EXPECT_EQ(std::vector<std::string>{"LEAGUE.CFG: larger than 16384 bytes"},
            problems(std::string(kGood) + std::string(kLeagueConfigLimit, '#')));
}

}  // namespace
}  // namespace talvenik::league
