/*
 * Checks how the installation code takes the directory off a program path, reads the base setting,
 * and reads the score and configuration files. The two file tests walk a table of cases, and each
 * case gets its own scratch directory, POSIX file system and file layer, so nothing one case
 * writes is there for the next. The output argument holds a known text before the call, which
 * shows whether a failed read left it alone.
 */
#include "installation/installation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/file_system_posix.h"
#include "platform/scratch_directory.h"
#include "toolbox/file_layer.h"

namespace talvenik::installation {
namespace {

TEST(ProgramDirTest, IsTheDirectoryWithItsSlash) {
  EXPECT_EQ("/bbs/door1/", programDirOf("/bbs/door1/talvenik"));
  EXPECT_EQ("", programDirOf("talvenik"));
  EXPECT_EQ("", programDirOf(""));
}

TEST(BaseSettingTest, LastThreeCharactersReadAsHexadecimal) {
  EXPECT_EQ(1000, baseFromSetting("3E8"));
  // The prefix lies outside the last three characters, so this and the next spelling both give
  // 3*256 + 14*16 + 8 = 1000.
  EXPECT_EQ(1000, baseFromSetting("0x3E8"));
  EXPECT_EQ(1000, baseFromSetting("&H3E8"));
  // Lower case digits count as well: 2*256 + 14*16 + 8 = 744.
  EXPECT_EQ(744, baseFromSetting("2e8"));
}

TEST(ScoreFileBytesTest, WholeNeedsTheFileWhatIsThereTakesWhatItFinds) {
  using enum ScoreFileReading;
  struct Case {
    const char* file;  // "missing", "short", "long" or "directory"
    ScoreFileReading reading;
    const char* faultTag;  // nullptr: read
    size_t length;         // of the bytes read
  };
  const Case cases[] = {
      {"missing", kWhole, "SCORE FILE (1)", 0},
      {"missing", kWhatIsThere, nullptr, 0},
      {"short", kWhole, "SCORE FILE (2)", 0},
      {"short", kWhatIsThere, nullptr, 700},
      {"long", kWhole, nullptr, 1040},
      {"long", kWhatIsThere, nullptr, 1040},
      {"directory", kWhole, "SCORE FILE (1)", 0},
      {"directory", kWhatIsThere, "SCORE FILE (1)", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.reading == kWhole ? " whole" : " what is there"));
    platform::ScratchDirectory dir;
    std::string file;
    // The pattern repeats after 251 bytes, not after a power of two, so a read shifted by a block
    // of 256 bytes would not compare equal. Its 1100 bytes exceed the 1040 that a read is expected
    // to return.
    for (int i = 0; i < 1100; ++i) file += static_cast<char>(i % 251);
    if (c.file == std::string("short")) dir.writeFile("UTIL5.TB", file.substr(0, 700));
    if (c.file == std::string("long")) dir.writeFile("UTIL5.TB", file);
    if (c.file == std::string("directory")) std::filesystem::create_directory(dir.path("UTIL5.TB"));
    const std::unique_ptr<platform::FileSystem> host = platform::newPosixFileSystem();
    toolbox::FileLayer files(*host);

    std::string bytes = "as before";
    const std::optional<ReadFault> fault =
        readScoreFileBytes(files, dir.path(""), c.reading, &bytes);
    if (c.faultTag) {
      // ASSERT stops the test here, as the lines below look into the optional and need it to hold
      // a value.
      ASSERT_TRUE(fault);
      EXPECT_EQ(c.faultTag, fault->tag);
      EXPECT_NE(0, fault->code);
      EXPECT_EQ("as before", bytes);
    } else {
      EXPECT_FALSE(fault);
      // For the missing file the length is 0, so the old text must have been replaced by an empty
      // string.
      EXPECT_EQ(file.substr(0, c.length), bytes);
    }
  }
}

// The step that failed comes as a value, the same one the logged tag
// names, so that the sysop's check never reads it back out of the text.
TEST(ConfigurationFileTest, AFaultNamesItsStepInTheTagAndAsAValue) {
  struct Case {
    const char* text;  // nullptr: no file
    const char* tag;
    int step;
    toolbox::FileErrorCode code;
  };
  // Opening is step 1 and reading line n is step n + 1: this second line of 81 characters fails at
  // step 3, and the file of three lines fails at step 5, on its fourth.
  const std::string longSecondLine = "Board\r\n" + std::string(81, 'x') + "\r\n";
  const Case cases[] = {
      {nullptr, "TALVENIK.CFG (1)", 1, toolbox::kFileNotFound},
      {"Board\r\n\r\n\r\n", "TALVENIK.CFG (5)", 5, toolbox::kInputPastEnd},
      {longSecondLine.c_str(), "TALVENIK.CFG (3)", 3, toolbox::kBufferTooSmall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    platform::ScratchDirectory dir;
    if (c.text) dir.writeFile("TALVENIK.CFG", c.text);
    const std::unique_ptr<platform::FileSystem> host = platform::newPosixFileSystem();
    toolbox::FileLayer files(*host);
    DoorConfig config;
    config.boardName = "as before";
    const std::optional<ReadFault> fault = readConfigurationFile(files, dir.path(""), &config);
    ASSERT_TRUE(fault);
    EXPECT_EQ(c.tag, fault->tag);
    EXPECT_EQ(c.step, fault->step);
    EXPECT_EQ(c.code, fault->code);
    EXPECT_EQ("as before", config.boardName);
  }
}

}  // namespace
}  // namespace talvenik::installation
