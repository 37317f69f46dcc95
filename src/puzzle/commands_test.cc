// The command table and the readers derived from it: the letters and codes
// of the protocol, the keyboard's keys, and every row read back by each.
#include "puzzle/commands.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace talvenik::puzzle {
namespace {

TEST(CommandsTest, LettersAndKeys) {
  struct Case {
    char letter;
    CommandCode code;
  };
  const Case letters[] = {{'E', 13},  {'H', -59}, {'S', 32},  {'C', 67},  {'T', 84},
                          {'D', -80}, {'L', -75}, {'R', -77}, {'U', -72}, {'Q', 81}};
  for (const Case& c : letters) {
    EXPECT_EQ(c.code, codeForClientLetter(c.letter)) << c.letter;
    EXPECT_EQ(c.letter, clientLetterFor(c.code)) << c.code;
  }
  EXPECT_FALSE(codeForClientLetter('e'));  // capitals only
  EXPECT_FALSE(codeForClientLetter('A'));
  EXPECT_EQ('D', clientLetterFor(50));
  EXPECT_EQ('L', clientLetterFor(52));
  EXPECT_EQ('R', clientLetterFor(54));
  EXPECT_EQ('U', clientLetterFor(56));
  EXPECT_FALSE(clientLetterFor(90));
  EXPECT_FALSE(clientLetterFor(0));

  EXPECT_EQ(67, codeForKey({'c', 0}));
  for (const platform::Key help : {platform::Key{0, 59}, platform::Key{'h', 0},
                                   platform::Key{'H', 0}, platform::Key{'?', 0}}) {
    EXPECT_EQ(kCommandHelp, codeForKey(help)) << int(help.character);
  }
  EXPECT_EQ(50, codeForKey({'2', 0}));
  EXPECT_EQ(13, codeForKey({13, 0}));
  EXPECT_EQ(-72, codeForKey({0, 72}));
  EXPECT_EQ(-59, codeForKey({0, 59}));
  EXPECT_EQ(90, codeForKey({'z', 0}));
}

// A key of the keyboard from its code (minus a scan code, or a character).
platform::Key keyOf(CommandCode code) {
  if (code < 0) return {0, static_cast<uint8_t>(-code)};
  return {static_cast<uint8_t>(code), 0};
}

platform::Key lowerCase(platform::Key key) {
  if (key.character >= 'A' && key.character <= 'Z') key.character += 'a' - 'A';
  return key;
}

TEST(CommandsTest, EveryRowIsReadBackByEachReaderAndClaimsItsKeysAlone) {
  std::set<char> letters;
  std::set<CommandCode> keys;
  std::set<std::string> bytes;
  for (const Command& c : kCommands) {
    SCOPED_TRACE(std::string(1, c.letter));
    EXPECT_TRUE(letters.insert(c.letter).second);
    EXPECT_EQ(c.code, codeForClientLetter(c.letter));
    EXPECT_EQ(&c, commandFor(c.code));
    EXPECT_NE(std::string_view::npos, kPlayLetters.find(c.letter));
    for (const CommandCode k : c.keys) {
      EXPECT_TRUE(keys.insert(k).second) << k;
      EXPECT_EQ(c.code, codeForKey(keyOf(k))) << k;
      EXPECT_EQ(c.code, codeForKey(lowerCase(keyOf(k)))) << k;
      EXPECT_EQ(c.letter, letterForCallerKey(lowerCase(keyOf(k)))) << k;
    }
    if (c.digit != kCommandNone) {
      EXPECT_TRUE(keys.insert(c.digit).second) << c.digit;
      EXPECT_EQ(c.digit, codeForKey(keyOf(c.digit)));  // the digit keeps its own code
      EXPECT_EQ(&c, commandFor(c.digit));
      EXPECT_EQ(c.letter, letterForCallerKey(keyOf(c.digit)));
    }
    for (const CommandCode k : c.callerKeys) {
      EXPECT_TRUE(keys.insert(k).second) << k;
      EXPECT_EQ(c.letter, letterForCallerKey(keyOf(k))) << k;
      EXPECT_EQ(c.letter, letterForCallerKey(lowerCase(keyOf(k)))) << k;
    }
    for (const std::string_view b : c.terminalBytes) {
      EXPECT_TRUE(bytes.insert(std::string(b)).second) << b;
      EXPECT_EQ(c.letter, letterForTerminalBytes(b)) << b;
    }
  }
  // Keys of no command: their own codes, no letter, no terminal bytes.
  EXPECT_EQ(69, codeForKey({'e', 0}));  // E is the caller's program's alone
  EXPECT_EQ('E', letterForCallerKey({'e', 0}));
  EXPECT_FALSE(letterForCallerKey({'z', 0}));
  EXPECT_FALSE(letterForCallerKey({0, 71}));  // Home
  EXPECT_EQ(0, letterForTerminalBytes("x"));
  EXPECT_EQ(0, letterForTerminalBytes("\x1b[5~"));
  EXPECT_EQ("\x1b[A", terminalBytesForScanCode(72));
  EXPECT_EQ("\x1bOP", terminalBytesForScanCode(59));
  EXPECT_EQ("", terminalBytesForScanCode(71));
}

}  // namespace
}  // namespace talvenik::puzzle
