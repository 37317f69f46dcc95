// The file layer's whole-file writes: replaceFile and the temporary files
// it leaves when killed, on failing disks and among planted links.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "toolbox/file_layer.h"
#include "toolbox/file_layer_fixture.h"

namespace talvenik::toolbox {
namespace {

using platform::DeviceError;
using platform::FaultyFileSystem;
using platform::FileCondition;
using platform::FileError;
namespace fs = std::filesystem;

TEST_F(FileLayerTest, ReplaceFileOnAFailingDiskLeavesOldOrNew) {
  const std::string oldContent = "old tables";
  const std::string newContent(1040, 'n');
  for (auto persistence :
       {FaultyFileSystem::Persistence::kOnce, FaultyFileSystem::Persistence::kFromThenOn}) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(testing::Message() << "failing call " << n);
      fs::remove_all(dir_);
      fs::create_directories(dir_);
      writeFile("UTIL5.TB", oldContent);
      faulty_.failCall(n, {FileCondition::kDevice, DeviceError::kWriteFault}, persistence);
      files_.replaceFile(path("UTIL5.TB"), newContent);
      const bool failed = files_.fileFailed();
      const std::string now = readFile("UTIL5.TB");
      EXPECT_TRUE(now == oldContent || now == newContent);
      if (!faulty_.faulted()) {
        EXPECT_FALSE(failed);
        EXPECT_EQ(newContent, now);
        break;
      }
      EXPECT_TRUE(failed);
      EXPECT_EQ(25, files_.lastFileError());
      if (persistence == FaultyFileSystem::Persistence::kOnce && now == oldContent) {
        EXPECT_EQ(1, std::distance(fs::directory_iterator(dir_), fs::directory_iterator()))
            << "temporary file left behind";
      }
    }
  }
}

TEST_F(FileLayerTest, ReplaceFileBesideAnotherDoorsTemporaryFile) {
  writeFile("UTIL5.TB", "old");
  // Another door is half way through writing its temporary file.
  FileError e;
  const int other = real_->create(path("UTIL5.TB.~0"), &e);
  ASSERT_GE(other, 0);
  real_->write(other, reinterpret_cast<const uint8_t*>("theirs"), 6, &e);
  files_.replaceFile(path("UTIL5.TB"), "mine");
  EXPECT_EQ(0, files_.lastFileError());
  EXPECT_EQ("mine", readFile("UTIL5.TB"));
  EXPECT_EQ("theirs", readFile("UTIL5.TB.~0"));
  real_->close(other, &e);

  files_.replaceFile(path("EMPTY"), "");
  EXPECT_EQ(0, files_.lastFileError());
  EXPECT_TRUE(fs::exists(path("EMPTY")));
}

TEST_F(FileLayerTest, LeftoverTemporariesGoButOneBeingWrittenStays) {
  fs::create_directory(path("board"));
  writeFile("board/B1.ANS", "bulletin");
  fs::create_symlink(path("board/B1.ANS"), path("B1.ANS"));
  // Two left by killed writers beside the file the link points at, one a
  // live writer holds, and a file that is no temporary of it.
  writeFile("board/B1.ANS.~0", "torn");
  writeFile("board/B1.ANS.~7", "");
  FileError e;
  const int live = real_->create(path("board/B1.ANS.~3"), &e);
  ASSERT_GE(live, 0);
  writeFile("board/B1.ANS.~8", "not one");
  files_.removeLeftoverTemporaries(path("B1.ANS"));
  EXPECT_EQ(0, files_.lastFileError());
  EXPECT_FALSE(fs::exists(path("board/B1.ANS.~0")));
  EXPECT_FALSE(fs::exists(path("board/B1.ANS.~7")));
  EXPECT_TRUE(fs::exists(path("board/B1.ANS.~3")));
  EXPECT_TRUE(fs::exists(path("board/B1.ANS.~8")));
  EXPECT_EQ("bulletin", readFile("B1.ANS"));
  real_->close(live, &e);
}

// Links planted at the names of the door's own temporary and scratch files,
// dangling or to a file outside: no file outside is made, opened for
// writing or changed, whatever call meets the link.
TEST_F(FileLayerTest, NoPlantedLinkIsFollowedOutOfTheDirectory) {
  fs::create_directory(path("outside"));
  struct Case {
    const char* what;
    const char* name;  // where the link is planted
    std::function<void()> call;
    FileErrorCode code;  // the call's
    bool linkRemoved;    // and noted; otherwise it stays
  };
  const Case cases[] = {
      {"a temporary file's name", "UTIL5.TB.~0",
       [&] {
         files_.replaceFile(path("UTIL5.TB"), "new");
         EXPECT_EQ("new", readFile("UTIL5.TB"));
       },
       0, false},
      {"a scratch file's name", "RMTSCORE.001",
       [&] { files_.closeFile(files_.createScratchFile(path("RMTSCORE.001"))); }, 0, true},
      {"the lock's name", "UTIL5.LCK",
       [&] { EXPECT_EQ(-1, files_.openOrCreateOwnFile(path("UTIL5.LCK"), 2, 1)); }, 75, false},
  };
  for (const Case& c : cases) {
    for (const bool dangling : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.what << (dangling ? ", dangling" : ", to a file"));
      fs::remove_all(path("outside"));
      fs::create_directory(path("outside"));
      if (!dangling) writeFile("outside/target", "theirs");
      writeFile("UTIL5.TB", "old");
      fs::create_symlink(path("outside/target"), path(c.name));
      c.call();
      EXPECT_EQ(c.code, files_.lastFileError());
      if (dangling) {
        EXPECT_FALSE(fs::exists(path("outside/target")));
      } else {
        EXPECT_EQ("theirs", readFile("outside/target"));
      }
      EXPECT_EQ(c.linkRemoved, !fs::is_symlink(path(c.name)));
      const std::vector<std::string> noted = files_.takeRemovedForeignEntries();
      EXPECT_EQ(c.linkRemoved ? std::vector<std::string>{path(c.name)} : noted, noted);
      fs::remove(path(c.name));
    }
  }
}

// What the cleaner finds at the temporary names: a link or a directory is
// no writer's file; a link goes (what it points at stays), a directory stays.
TEST_F(FileLayerTest, LeftoverTemporariesIncludeLinksNeverWhatTheyPointAt) {
  writeFile("outside", "theirs");
  writeFile("UTIL5.TB", "scores");
  fs::create_symlink(path("outside"), path("UTIL5.TB.~0"));
  fs::create_symlink(path("nowhere"), path("UTIL5.TB.~1"));
  fs::create_directory(path("UTIL5.TB.~2"));
  files_.removeLeftoverTemporaries(path("UTIL5.TB"));
  EXPECT_EQ(0, files_.lastFileError());
  EXPECT_FALSE(fs::is_symlink(path("UTIL5.TB.~0")));
  EXPECT_FALSE(fs::is_symlink(path("UTIL5.TB.~1")));
  EXPECT_TRUE(fs::is_directory(path("UTIL5.TB.~2")));
  EXPECT_EQ("theirs", readFile("outside"));
  EXPECT_EQ((std::vector<std::string>{path("UTIL5.TB.~0"), path("UTIL5.TB.~1")}),
            files_.takeRemovedForeignEntries());
  EXPECT_TRUE(files_.takeRemovedForeignEntries().empty());
}

TEST_F(FileLayerTest, ReplaceFileRefusesAReadOnlyFile) {
  if (!permissionsBind()) GTEST_SKIP() << "permissions do not bind this process";
  writeFile("F", "old");
  fs::permissions(path("F"), fs::perms::owner_read);
  files_.replaceFile(path("F"), "new");
  EXPECT_EQ(87, files_.lastFileError());
  EXPECT_EQ("old", readFile("F"));
}

// A sysop who keeps the score file elsewhere and links it into the
// installation keeps the link; the file it points at gets the new content
// and keeps its permissions.
TEST_F(FileLayerTest, ReplaceFileThroughASymlinkReplacesWhatItPointsAt) {
  fs::create_directories(path("shared"));
  writeFile("shared/UTIL5.TB", "old");
  fs::permissions(path("shared/UTIL5.TB"), fs::perms::owner_read | fs::perms::owner_write |
                                               fs::perms::group_read | fs::perms::group_write);
  fs::create_symlink("shared/UTIL5.TB", path("UTIL5.TB"));
  files_.replaceFile(path("UTIL5.TB"), "new");
  EXPECT_EQ(0, files_.lastFileError());
  EXPECT_TRUE(fs::is_symlink(path("UTIL5.TB")));
  EXPECT_EQ("new", readFile("shared/UTIL5.TB"));
  EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::group_write,
            fs::status(path("shared/UTIL5.TB")).permissions());
  EXPECT_EQ(1, std::distance(fs::directory_iterator(path("shared")), fs::directory_iterator()))
      << "temporary file left beside the target";
}

}  // namespace
}  // namespace talvenik::toolbox
