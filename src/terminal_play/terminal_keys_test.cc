// The caller's keys in terminal play: the forms terminals send for each
// command, Enter's four line ends, and the lone ESC told by its wait.
#include "terminal_play/terminal_keys.h"

#include <gtest/gtest.h>

#include <vector>

#include "puzzle/commands.h"

namespace talvenik::terminal_play {
namespace {

using Kind = TerminalKey::Kind;

// The keys of bytes that came at once, with nothing pending after them.
std::string lettersOf(std::string_view bytes) {
  TerminalKeys keys;
  keys.feed(bytes, 0);
  std::string out;
  while (auto key = keys.next(TerminalKeys::kEscapeWait)) {
    out += key->kind == Kind::kCommand  ? key->letter
           : key->kind == Kind::kEscape ? '!'
           : key->kind == Kind::kRedraw ? '*'
                                        : '.';
  }
  return out;
}

// What the command table says a terminal sends is what the decoder reads:
// each row's bytes alone, and its sequences with a modifier behind them.
TEST(TerminalKeysTest, EveryRowOfTheCommandTableIsDecodedAsItsLetter) {
  for (const puzzle::Command& c : puzzle::kCommands) {
    for (const std::string_view bytes : c.terminalBytes) {
      const std::string b(bytes);
      EXPECT_EQ(std::string(1, c.letter), lettersOf(b)) << b;
      if (b.size() > 2 && b.starts_with("\x1b[") && b[2] != '[') {
        const std::string params = b.substr(2, b.size() - 3);
        const std::string modified = "\x1b[" + (params.empty() ? "1" : params) + ";5" + b.back();
        EXPECT_EQ(std::string(1, c.letter), lettersOf(modified)) << modified;
      }
    }
  }
}

TEST(TerminalKeysTest, EveryFormOfEveryCommand) {
  struct Case {
    std::string bytes;
    const char* letters;  // '!' the Escape key, '*' Ctrl-L, '.' a key without a command
  };
  const Case cases[] = {
      {"\x1b[A\x1b[B\x1b[C\x1b[D", "UDRL"},
      {"\x1bOA\x1bOB\x1bOC\x1bOD", "UDRL"},
      {"\x1b[1;5A", "U"},
      {"8246", "UDLR"},
      {"\r", "E"},
      {"\n", "E"},
      {"\r\n", "E"},
      {std::string("\r\0", 2), "E"},
      {"\r\r\n\n", "EEE"},
      {" Ss", "SSS"},
      {"\x1bOP\x1b[11~\x1b[[A\x1b[1P", "HHHH"},
      {"Hh?", "HHH"},
      {"CcTtQq", "CCTTQQ"},
      {"xZ1\x1b[12~\x1bOQ\x1b[[B", "......"},
      {"\x1b\x1b[A", "!U"},
      {"\x1bq", "!Q"},
      {"\x0c\r", "*E"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.letters, lettersOf(c.bytes)) << c.bytes;
}

TEST(TerminalKeysTest, ALoneEscIsTheEscapeKeyOnceItsWaitIsOver) {
  TerminalKeys keys;
  keys.feed("\x1b", 1'000'000);
  EXPECT_EQ(1'000'000 + TerminalKeys::kEscapeWait, keys.escapeDeadline());
  EXPECT_FALSE(keys.next(1'000'000 + TerminalKeys::kEscapeWait - 1));
  EXPECT_EQ((TerminalKey{Kind::kEscape, 0}), keys.next(1'000'000 + TerminalKeys::kEscapeWait));
  EXPECT_FALSE(keys.escapeDeadline());
}

TEST(TerminalKeysTest, ASequenceSplitAcrossReadsIsOneKeyAndALateOneIsNot) {
  TerminalKeys keys;
  keys.feed("\x1b", 0);
  keys.feed("[", 50'000);
  EXPECT_FALSE(keys.next(400'000));  // waits for its final byte however long
  keys.feed("A", 500'000);
  EXPECT_EQ((TerminalKey{Kind::kCommand, 'U'}), keys.next(500'000));

  keys.feed("\x1b", 1'000'000);
  keys.feed("[A", 1'000'000 + TerminalKeys::kEscapeWait);  // too late: ESC, then [ and A
  EXPECT_EQ(Kind::kEscape, keys.next(1'200'000)->kind);
  EXPECT_EQ(Kind::kOther, keys.next(1'200'000)->kind);
  EXPECT_EQ(Kind::kOther, keys.next(1'200'000)->kind);
  EXPECT_FALSE(keys.next(1'200'000));
}

TEST(TerminalKeysTest, AFloodIsCutAtTheBoundInTheOrderTyped) {
  TerminalKeys keys;
  keys.feed(std::string(20, '8') + std::string(20, '2'), 0);
  std::string taken;
  while (auto key = keys.next(0)) taken += key->letter;
  EXPECT_EQ(std::string(20, 'U') + std::string(TerminalKeys::kMostKeys - 20, 'D'), taken);
  // Once taken, there is room again.
  keys.feed("\x1b[C", 0);
  EXPECT_EQ((TerminalKey{Kind::kCommand, 'R'}), keys.next(0));
}

}  // namespace
}  // namespace talvenik::terminal_play
