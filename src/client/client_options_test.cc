/*
 * Checks the option parsers through their public functions: which line name or error a command
 * line gives, how file and arguments combine, what the defaults are and which settings are
 * refused. The tables compare whole messages, so a change of wording in the parser has to be made
 * here too. Each case starts with fresh options, since a board chosen in one would make the next
 * fail.
 */
#include "client/client_options.h"

#include <gtest/gtest.h>

namespace talvenik::client {
namespace {

struct LineCase {
  std::vector<std::string> args;
  // One field serves both outcomes; ok tells which of them is meant.
  std::string line;  // lineName(), or the error when parsing fails
  bool ok = true;
};

// Covers both ways of writing an option's value, the port limits on either side (0 and 65536 fail,
// 65535 passes) and the refusal of two boards or none.
TEST(ClientOptionsTest, TheBoardComesFromTheCommandLine) {
  const LineCase cases[] = {
      {{"bbs.example.org"}, "telnet-caller:tcp:bbs.example.org:23"},
      {{"bbs.example.org:2323"}, "telnet-caller:tcp:bbs.example.org:2323"},
      {{"[::1]:2323"}, "telnet-caller:tcp:[::1]:2323"},
      {{"[::1]"}, "telnet-caller:tcp:[::1]:23"},
      {{"--line", "/dev/ttyUSB0"}, "/dev/ttyUSB0"},
      {{"--line=/dev/pts/3", "--speed", "2400"}, "/dev/pts/3"},
      {{"--stdio"}, "stdio"},
      {{}, "which board? give HOST[:PORT], --line DEVICE or --stdio", false},
      {{"a", "b"}, "give one board: HOST[:PORT], --line DEVICE or --stdio", false},
      {{"--stdio", "--line", "/dev/x"},
       "give one board: HOST[:PORT], --line DEVICE or --stdio",
       false},
      {{"host:telnet"}, "the port must be a number: \"host:telnet\"", false},
      {{"host:0"}, "the port must be 1 to 65535: \"host:0\"", false},
      {{"[::1]:65536"}, "the port must be 1 to 65535: \"[::1]:65536\"", false},
      {{"host:65535"}, "telnet-caller:tcp:host:65535"},
      {{"::1"}, "write an IPv6 address in brackets: [::1]", false},
      {{":23"}, "no host in \":23\"", false},
      {{"--line"}, "--line needs a value", false},
      {{"--colour", "x", "h"}, "unknown option --colour", false},
      {{"h", "--speed", "fast"}, "the speed must be a number from 300 to 115200", false},
      {{"h", "--activation-word", "TBOX\nRUN"}, "the activation word may not hold CR or LF", false},
  };
  for (const LineCase& c : cases) {
    ClientOptions options;
    std::string error;
    const bool ok = applyArguments(c.args, &options, &error);
    EXPECT_EQ(c.ok, ok) << c.line;
    // The error is compared only when parsing failed, and lineName is asked only when it
    // succeeded.
    EXPECT_EQ(c.line, ok ? lineName(options) : error);
  }
}

TEST(ClientOptionsTest, HelpNeedsNoBoard) {
  ClientOptions options;
  std::string error;
  ASSERT_TRUE(applyArguments({"--help"}, &options, &error)) << error;
  EXPECT_TRUE(options.help);
  EXPECT_NE(std::string::npos, usageText().find("Ctrl-]"));
}

// Only the score key is given in both places, so K1 must replace "a b c" while the other settings
// keep the file's values. The file text also mixes in a comment, a CR LF line end, an empty line
// and an = without blanks.
TEST(ClientOptionsTest, TheCommandLineOverridesTheConfigurationFile) {
  ClientOptions options;
  std::string error;
  ASSERT_TRUE(
      applyConfiguration("# shared with the board\n"
                         "activation-word = RUNBOX1\r\n"
                         "\n"
                         "ack-word=GOBOX1\n"
                         "score-key = a b c\n"
                         "puzzle-key = zzz\n"
                         "speed = 9600\n"
                         "data-directory = /tmp/scores\n",
                         &options, &error))
      << error;
  // The same options object goes on from the file to the arguments; that order is what lets the
  // command line win.
  ASSERT_TRUE(applyArguments({"--score-key", "K1", "--line", "/dev/ttyS1"}, &options, &error))
      << error;
  EXPECT_EQ("RUNBOX1", options.protocol.activationWord);
  EXPECT_EQ("GOBOX1", options.protocol.ackWord);
  EXPECT_EQ("K1", options.protocol.scoreKey);
  EXPECT_EQ("zzz", options.protocol.puzzleKey);
  EXPECT_EQ(9600, options.speed);
  EXPECT_EQ("/tmp/scores", options.dataDirectory);
}

// Spells the values out instead of comparing with the constants, so that a changed default, which
// would no longer match the door's, fails here.
TEST(ClientOptionsTest, DefaultsAreTheDoors) {
  ClientOptions options;
  EXPECT_EQ("TBOXRUN", options.protocol.activationWord);
  EXPECT_EQ("TBOXGO", options.protocol.ackWord);
  EXPECT_EQ("Tv8#kQ2mZ", options.protocol.scoreKey);
  EXPECT_EQ("pZ4!rW7e", options.protocol.puzzleKey);
  EXPECT_EQ(19200, options.speed);
}

TEST(ClientOptionsTest, UnusableSettingsAreRefusedWithTheirLine) {
  const std::pair<std::string, std::string> cases[] = {
      {"speed = 19200\ncolour = blue\n", "line 2: unknown setting \"colour\""},
      {"just words\n", "line 1: not \"name = value\""},
      {"activation-word = TB?XRUN\n", "line 1: the activation word may not hold ? or ESC"},
      {"activation-word =\n", "line 1: the activation word is empty"},
      {"activation-word = TB\rRUN\n", "line 1: the activation word may not hold CR or LF"},
      {"score-key = " + std::string(45, 'k') + "\n", "line 1: score-key must be 1 to 44 bytes"},
      {"\n\nspeed = 50\n", "line 3: the speed must be a number from 300 to 115200"},
  };
  for (const auto& [text, message] : cases) {
    ClientOptions options;
    std::string error;
    EXPECT_FALSE(applyConfiguration(text, &options, &error)) << text;
    EXPECT_EQ(message, error);
  }
}

}  // namespace
}  // namespace talvenik::client
