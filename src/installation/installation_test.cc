#include "installation/installation.h"

#include <gtest/gtest.h>

namespace talvenik::installation {
namespace {

TEST(ProgramDirTest, IsTheDirectoryWithItsSlash) {
  EXPECT_EQ("/bbs/door1/", programDirOf("/bbs/door1/talvenik"));
  EXPECT_EQ("", programDirOf("talvenik"));
  EXPECT_EQ("", programDirOf(""));
}

TEST(BaseSettingTest, LastThreeCharactersReadAsHexadecimal) {
  EXPECT_EQ(1000, baseFromSetting("3E8"));
  EXPECT_EQ(1000, baseFromSetting("0x3E8"));
  EXPECT_EQ(1000, baseFromSetting("&H3E8"));
  EXPECT_EQ(744, baseFromSetting("2e8"));
}

}  // namespace
}  // namespace talvenik::installation
