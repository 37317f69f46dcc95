/*
 * Checks the text helpers with tables of literal cases, edge inputs and, for sorting, a comparison
 * with std::sort. Inputs that hold NUL bytes are built as std::string, by the s suffix or by a
 * length, because a plain literal would be cut at its first NUL. The tests share no state, but
 * inside the range test for sorting each call works on the list the one before it left, so the
 * order of its calls matters.
 */
#include "toolbox/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace talvenik::toolbox {
namespace {

using namespace std::string_literals;

TEST(TextTest, TrimBlanks) {
  EXPECT_EQ("AB", trimBlanks("  \0AB "s));
  EXPECT_EQ("A B", trimBlanks("\0 A B\0\0"s));
  EXPECT_EQ("", trimBlanks("   "));
  EXPECT_EQ("", trimBlanks(""));
  EXPECT_EQ("\tAB\t", trimBlanks(" \tAB\t "));  // only blanks and NULs go
  EXPECT_EQ("  AB", trimTrailingBlanks("  AB \0 "s));
}

TEST(TextTest, FindText) {
  const struct {
    int start;
    const char* text;
    const char* pattern;
    int position;
  } cases[] = {
      {1, "xyz", "?", 1},    {3, "ABAB", "AB", 3}, {4, "ABAB", "AB", 0}, {1, "OK", "ok", 0},
      {1, "ABAB", "B?B", 2}, {2, "ABC", "", 2},    {0, "ABC", "A", 0},   {4, "ABC", "", 0},
      {1, "", "", 0},        {1, "AB", "ABC", 0},  {1, "a.b", ".", 2},   {3, "ABC", "C", 3},
      {3, "ABC", "", 3},
  };
  for (const auto& c : cases) {
    // All rows fail on this one line, so the streamed values are what tells them apart.
    EXPECT_EQ(c.position, findText(c.start, c.text, c.pattern))
        << c.start << " '" << c.text << "' '" << c.pattern << "'";
  }
}

TEST(TextTest, FindTextBackward) {
  const struct {
    int start;
    const char* text;
    const char* pattern;
    int position;
  } cases[] = {
      {12, "C:\\DOOR\\X.EXE", "\\", 8},  // from the end of the text
      {-1, "C:\\DOOR\\X.EXE", "\\", 8},
      {7, "C:\\DOOR\\X.EXE", "\\", 3},  // the window ends at start
      {-1, "TALVENIK", "\\", 0},
      {-1, "XABX", "ab", 2},  // without regard to case
      {-1, "ABAB", "A?", 3},
      {3, "ABAB", "AB", 3},  // a match may run past start
      {2, "ABAB", "AB", 1},
      {99, "ABAB", "AB", 3},
      {0, "ABAB", "AB", 0},
      {-1, "AB", "ABC", 0},
      {-1, "\xE1\xFB", "\xE1", 1},  // only a to z are folded
      {-1, "\xC1", "\xE1", 0},
  };
  // start bounds where a match begins: from 2 in "ABAB" the match at 3 is out of reach, so the
  // answer is 1.
  for (const auto& c : cases) {
    EXPECT_EQ(c.position, findTextBackward(c.start, c.text, c.pattern))
        << c.start << " '" << c.text << "' '" << c.pattern << "'";
  }
}

TEST(TextTest, CharCode) {
  EXPECT_EQ(-1, charCode(""));
  // The literal is split because a hex escape takes every hex digit that follows, and the A would
  // become part of it. 0xFB must come back as 251, not as a negative char.
  EXPECT_EQ(251, charCode("\xFB"
                          "A"));
  EXPECT_EQ(0, charCode("\0"s));
  EXPECT_EQ(65, charCode("AB"));
}

TEST(TextTest, ScrambleWithAOneByteKey) {
  // XOR with NUL bytes leaves the key stream itself in the text.
  std::string text(40, '\0');
  scrambleText(text, "\x30");
  for (size_t i = 0; i < text.size(); ++i) {
    // With a one-byte key, i mod k stays 0 and i div k is i. Byte 0 becomes 0x41; byte 12 is the
    // first to wrap, 0x30 + 0x11 * 13 = 269, which leaves 13.
    EXPECT_EQ(static_cast<uint8_t>(0x30 + 0x11 * (i + 1)), static_cast<uint8_t>(text[i])) << i;
  }
}

TEST(TextTest, ScrambleTwiceRestoresTheText) {
  const std::string key = "Tv8#kQ2mZ";
  // The key has 9 bytes, so lengths 8, 9 and 10 stop just before, at and just after the point
  // where it starts over.
  for (size_t length : {0u, 1u, 8u, 9u, 10u, 68u, 119u, 1000u}) {
    std::string original(length, '\0');
    for (size_t i = 0; i < length; ++i) original[i] = static_cast<char>(i * 37 + 5);
    std::string text = original;
    scrambleText(text, key);
    // An empty text has no byte to change and would equal the original.
    if (length > 0) {
      EXPECT_NE(original, text) << length;
    }
    scrambleText(text, key);
    EXPECT_EQ(original, text) << length;
  }
  // The stream depends on the key and the position only.
  std::string a = "same";
  std::string b = "same";
  scrambleText(a, key);
  scrambleText(b, key);
  EXPECT_EQ(a, b);
}

TEST(TextTest, ScrambleWithAKeyOutOfRangeDoesNothing) {
  std::string text = "unchanged";
  // 45 and 44 bytes lie on either side of the longest key that still works.
  scrambleText(text, std::string(45, 'k'));
  EXPECT_EQ("unchanged", text);
  scrambleText(text, "");
  EXPECT_EQ("unchanged", text);
  scrambleText(text, std::string(44, 'k'));
  EXPECT_NE("unchanged", text);
}

TEST(TextTest, SortOrdersBytesUnsignedAndPrefixesFirst) {
  // "\xFB" comes last only in an unsigned comparison; as a signed char it would be negative and
  // sort before "A".
  std::vector<std::string> list = {"ABD", "\xFB", "AB", "ABC", "", "B", "AB"};
  sortTexts(list, 0, 7, false);
  EXPECT_EQ((std::vector<std::string>{"", "AB", "AB", "ABC", "ABD", "B", "\xFB"}), list);
  sortTexts(list, 0, 7, true);
  EXPECT_EQ((std::vector<std::string>{"\xFB", "B", "ABD", "ABC", "AB", "AB", ""}), list);
}

TEST(TextTest, SortKeepsToItsRange) {
  std::vector<std::string> list = {"Z", "D", "C", "B", "A", "0"};
  sortTexts(list, 1, 3, false);
  EXPECT_EQ((std::vector<std::string>{"Z", "B", "C", "D", "A", "0"}), list);
  sortTexts(list, 0, 0, false);
  sortTexts(list, 0, -5, false);
  EXPECT_EQ((std::vector<std::string>{"Z", "B", "C", "D", "A", "0"}), list);
  // A range that runs past the list sorts what is there and no further.
  sortTexts(list, 3, 10, false);
  EXPECT_EQ((std::vector<std::string>{"Z", "B", "C", "0", "A", "D"}), list);
  // 6 is the size of the list, one past its last entry, and -1 lies before the first.
  sortTexts(list, 6, 1, false);
  sortTexts(list, -1, 3, false);
  EXPECT_EQ((std::vector<std::string>{"Z", "B", "C", "0", "A", "D"}), list);
}

TEST(TextTest, SortAgreesWithTheLibraryOnManyLists) {
  // The fixed seed gives the same lists in each run, so a round named in a failure can be
  // repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    const size_t n = random() % 40;
    std::vector<std::string> list(n);
    // Few distinct bytes and short texts: many equal texts and prefixes.
    for (std::string& s : list) {
      s.resize(random() % 4);
      for (char& c : s) c = "AB\xFB"[random() % 3];
    }
    for (bool descending : {false, true}) {
      std::vector<std::string> expected = list;
      // std::string also compares bytes unsigned and puts a prefix first, so it can serve as the
      // reference.
      std::sort(expected.begin(), expected.end());
      if (descending) std::reverse(expected.begin(), expected.end());
      std::vector<std::string> sorted = list;
      sortTexts(sorted, 0, static_cast<int>(n), descending);
      ASSERT_EQ(expected, sorted) << "round " << round;
    }
  }
  // Already sorted and reversed lists: the worst cases of a poor pivot.
  std::vector<std::string> ordered;
  // Counting from 100000 keeps six digits in every text, so byte order and number order agree.
  for (int i = 0; i < 2000; ++i) ordered.push_back(std::to_string(100000 + i));
  std::vector<std::string> reversed(ordered.rbegin(), ordered.rend());
  sortTexts(reversed, 0, 2000, false);
  EXPECT_EQ(ordered, reversed);
}

}  // namespace
}  // namespace talvenik::toolbox
