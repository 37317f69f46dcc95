/*
 * Checks the default paths against a simulated environment, and the reading of configurations and
 * making of directories against files in a scratch directory. The file tests go through the
 * simulated host's file system, while the fixture and std::filesystem prepare or inspect the same
 * paths directly.
 */
#include "client/client_places.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/faulty_file_system.h"
#include "platform/scratch_directory.h"
#include "platform/simulated_platform.h"

namespace talvenik::client {
namespace {

namespace fs = std::filesystem;

TEST(ClientPlacesTest, TheXdgDirectoriesAndThenHomeAreUsed) {
  const struct {
    const char* home;  // nullptr: unset
    const char* config;
    const char* data;
    std::string configPath;
    std::string dataDirectory;
  } cases[] = {
      {"/home/ann", nullptr, nullptr, "/home/ann/.config/talvenik/client.cfg",
       "/home/ann/.local/share/talvenik"},
      {"/home/ann", "/xdg/cfg", "/xdg/data", "/xdg/cfg/talvenik/client.cfg", "/xdg/data/talvenik"},
      {"/home/ann", "", "", "/home/ann/.config/talvenik/client.cfg",
       "/home/ann/.local/share/talvenik"},  // empty counts as unset
      {nullptr, nullptr, nullptr, "./.config/talvenik/client.cfg", "./.local/share/talvenik"},
  };
  for (const auto& c : cases) {
    // A fresh host for each case, so that no variable set for one row is still there for the next.
    platform::SimulatedPlatform host;
    if (c.home) host.setEnvironment("HOME", c.home);
    if (c.config) host.setEnvironment("XDG_CONFIG_HOME", c.config);
    if (c.data) host.setEnvironment("XDG_DATA_HOME", c.data);
    EXPECT_EQ(c.configPath, defaultConfigPath(host));
    EXPECT_EQ(c.dataDirectory, defaultDataDirectory(host));
  }
}

class ClientPlacesFilesTest : public testing::Test, public platform::ScratchDirectory {
 protected:
  // Must stay declared before files_, which is initialized from it.
  platform::SimulatedPlatform host_;
  platform::FileSystem& files_ = host_.files();
};

TEST_F(ClientPlacesFilesTest, AConfigFileIsReadWholeOrNotAtAll) {
  static constexpr char kText[] = "speed 2400\r\nhost bbs\0x";  // a NUL too
  // The explicit length carries the text past its inner NUL; the 1 taken off is the literal's own
  // terminator.
  const std::string text(kText, sizeof kText - 1);
  writeFile("client.cfg", text);
  EXPECT_EQ(text, readConfigFile(files_, path("client.cfg")));
  writeFile("empty.cfg", "");
  // An empty file is a valid, empty configuration, distinct from the nullopt of a missing one.
  EXPECT_EQ("", readConfigFile(files_, path("empty.cfg")));
  EXPECT_EQ(std::nullopt, readConfigFile(files_, path("missing.cfg")));
  fs::create_directory(path("dir.cfg"));
  EXPECT_EQ(std::nullopt, readConfigFile(files_, path("dir.cfg")));
  // One byte over the limit, 65537, is the shortest file that must be refused.
  writeFile("huge.cfg", std::string(kLongestConfigFile + 1, '#'));
  EXPECT_EQ(std::nullopt, readConfigFile(files_, path("huge.cfg")));

  // A read that fails is no configuration, never half of one.
  writeFile("failing.cfg", "speed 2400\r\n");
  platform::FaultyFileSystem faulty(files_);
  faulty.failCall(2);  // the open succeeds, the read fails
  EXPECT_EQ(std::nullopt, readConfigFile(faulty, path("failing.cfg")));
}

TEST_F(ClientPlacesFilesTest, EveryMissingDirectoryOnTheWayIsMade) {
  EXPECT_TRUE(makeDirectories(files_, path("share/deep/talvenik")));
  EXPECT_TRUE(fs::is_directory(path("share/deep/talvenik")));
  // The trailing separator must not count as a further, nameless directory.
  EXPECT_TRUE(makeDirectories(files_, path("share/deep/talvenik/")));  // there already
  writeFile("blocked", "a file");
  // The parent exists but is a regular file, so the recursion fails on "blocked" and nothing is
  // made under it.
  EXPECT_FALSE(makeDirectories(files_, path("blocked/talvenik")));
  EXPECT_FALSE(makeDirectories(files_, path("blocked")));
}

}  // namespace
}  // namespace talvenik::client
