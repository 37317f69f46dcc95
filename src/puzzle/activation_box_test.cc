#include "puzzle/activation_box.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace talvenik::puzzle {
namespace {

using std::string_literals::operator""s;

TEST(ActivationBoxTest, TheOfferLineSitsUnderTheBoxInPlainBytes) {
  const std::string& line = terminalPlayOfferLine();
  EXPECT_TRUE(line.ends_with("No Talvenik client? Press ENTER to play in this terminal."));
  EXPECT_LE(line.size(), activationBoxLine(0).size());
  const size_t left = line.find_first_not_of(' ');
  // Centred under the box, within a column.
  const int rightGap = static_cast<int>(activationBoxLine(0).size() - line.size());
  EXPECT_LE(std::abs(static_cast<int>(left) - 6 - rightGap), 1);
  for (const char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7F);
  EXPECT_EQ("\r\n" + line + "\r\n", terminalPlayOfferBytes());
}

TEST(ActivationBoxTest, EnterIsToldOnlyFromBytesAfterTheBox) {
  struct Case {
    std::string before;
    std::string after;
    bool enter;
  };
  const Case cases[] = {
      {"", "\r", true},       {"", "\n", true},      {"", "xy\r\n", true}, {"", "\r\0"s, true},
      {"", "TBOXRUN", false}, {"", "", false},       {"\r", "", false},  // the Enter that chose the
                                                                         // door
      {"\r", "\n", false},                                               // its LF, late
      {"\r", "\0"s, false},                                              // its NUL, late
      {"\r", "\n\r", true},                                              // then a new Enter
      {"\r", "\n\n", true},   {"\r\n", "\n", true},                      // an LF of its own
      {"\rx", "\n", true},    {"", "\x1b[A", false},
  };
  for (const Case& c : cases) {
    EnterAtBox enter;
    enter.before(c.before);
    // Fed all at once and byte by byte: the same answer.
    EXPECT_EQ(c.enter, EnterAtBox(enter).feed(c.after))
        << testing::PrintToString(c.before + "|" + c.after);
    for (const char b : c.after) enter.feed(std::string_view(&b, 1));
    EXPECT_EQ(c.enter, enter.pressed()) << testing::PrintToString(c.before + "|" + c.after);
  }
}

}  // namespace
}  // namespace talvenik::puzzle
