#include "league/outbound.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/faulty_file_system.h"
#include "platform/file_system_posix.h"
#include "platform/scratch_directory.h"

namespace talvenik::league {
namespace {

TEST(OutboundTest, FlowFilesWhereMailersLookForThem) {
  struct Case {
    const char* address;
    const char* flow;
  };
  const Case cases[] = {
      {"2:5020/200", "/ob/139c00c8.flo"},
      {"2:5020/200@fidonet", "/ob/139c00c8.flo"},
      {"3:1/2", "/ob.003/00010002.flo"},
      {"2:5020/200.5", "/ob/139c00c8.pnt/00000005.flo"},
      {"21:1/100.10", "/ob.015/00010064.pnt/0000000a.flo"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.flow, flowFile("/ob", 2, *parseFtnAddress(c.address))) << c.address;
  }
  EXPECT_EQ("/ob.015/00010064.pnt/0000000a.bsy",
            busyFlag("/ob", 2, *parseFtnAddress("21:1/100.10")));
}

TEST(OutboundTest, BusyFlagIsTakenByOneHolderAtATime) {
  platform::ScratchDirectory dir;
  auto files = platform::newPosixFileSystem();
  const std::string flag = dir.path("139c00c8.bsy");
  {
    BusyFlag first(*files, flag, "owner\n");
    ASSERT_TRUE(first.held());
    BusyFlag second(*files, flag, "owner\n");
    EXPECT_FALSE(second.held());
    EXPECT_EQ(platform::FileCondition::kFileExists, second.error().condition);
  }
  EXPECT_FALSE(files->status(flag).exists);  // the holder removed it, the other left it
  BusyFlag again(*files, flag, "owner\n");
  EXPECT_TRUE(again.held());
  // Its own flag is known by its text; the mailer's (a pid) is not.
  EXPECT_TRUE(flagLeftBy(*files, flag, "owner\n"));
  EXPECT_FALSE(flagLeftBy(*files, flag, "owner"));
  dir.writeFile("139c00c8.bsy", "4242\n");
  EXPECT_FALSE(flagLeftBy(*files, flag, "owner\n"));
}

// The flag's draft is made where nothing is, never through a link someone
// with the mailer's group plants at its name once the old draft is gone.
TEST(OutboundTest, BusyFlagIsNeverMadeThroughALinkAtItsDraft) {
  platform::ScratchDirectory dir;
  auto disk = platform::newPosixFileSystem();
  struct PlantingAfterRemove : platform::FaultyFileSystem {
    using FaultyFileSystem::FaultyFileSystem;
    std::string target;
    bool remove(const std::string& path, platform::FileError* error) override {
      const bool removed = FaultyFileSystem::remove(path, error);
      if (path.ends_with(kFlagDraft)) std::filesystem::create_symlink(target, path);
      return removed;
    }
  } files(*disk);
  files.target = dir.path("outside");
  const std::string flag = dir.path("139c00c8.bsy");
  BusyFlag taken(files, flag, "owner\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path("outside")));
  // Taken all the same, made exclusively without the draft.
  ASSERT_TRUE(taken.held());
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(flag)));
  EXPECT_TRUE(flagLeftBy(files, flag, "owner\n"));
}

// Where the file system makes no links, the flag is made exclusively and
// its text written after: still one holder at a time, and known as ours.
TEST(OutboundTest, BusyFlagWithoutLinksIsStillTakenByOneHolder) {
  class NoLinks : public platform::FaultyFileSystem {
   public:
    using FaultyFileSystem::FaultyFileSystem;
    bool linkNew(const std::string&, const std::string&, platform::FileError* error) override {
      if (error) *error = {platform::FileCondition::kInvalidFunction};
      return false;
    }
  };
  platform::ScratchDirectory dir;
  NoLinks files(platform::newPosixFileSystem());
  const std::string flag = dir.path("139c00c8.bsy");
  BusyFlag first(files, flag, "owner\n");
  ASSERT_TRUE(first.held());
  EXPECT_TRUE(flagLeftBy(files, flag, "owner\n"));
  BusyFlag second(files, flag, "other\n");
  EXPECT_FALSE(second.held());
  EXPECT_EQ(platform::FileCondition::kFileExists, second.error().condition);
  EXPECT_TRUE(flagLeftBy(files, flag, "owner\n"));  // the other wrote nothing into it
}

TEST(OutboundTest, PointAndZoneDirectoriesAreMadeAndLinesAppended) {
  platform::ScratchDirectory dir;
  auto files = platform::newPosixFileSystem();
  const std::string outbound = dir.path("out");
  files->makeDirectory(outbound, nullptr);
  const FtnAddress point = *parseFtnAddress("3:1/2.5");
  ASSERT_TRUE(makeFlowDirectory(*files, outbound, 2, point, nullptr));
  const std::string flow = flowFile(outbound, 2, point);
  ASSERT_TRUE(appendFlowLine(*files, flow, "^/a/1.TBL", nullptr));
  ASSERT_TRUE(appendFlowLine(*files, flow, "^/a/2.TBL", nullptr));
  EXPECT_EQ("^/a/1.TBL\n^/a/2.TBL\n", dir.readFile("out.003/00010002.pnt/00000005.flo"));
  // A flow file another program left without its last line's end: our line
  // still goes on a line of its own, and theirs stays whole.
  dir.writeFile("out.003/00010002.pnt/00000005.flo", "^/b/0001.pkt");
  ASSERT_TRUE(appendFlowLine(*files, flow, "^/a/3.TBL", nullptr));
  EXPECT_EQ("^/b/0001.pkt\n^/a/3.TBL\n", dir.readFile("out.003/00010002.pnt/00000005.flo"));
}

TEST(OutboundTest, PathsToSendAreWhatTheMailerWillStillSend) {
  const std::string flow = "^/o/1.TBL\r\n~/o/2.TBL\n#/o/3.pkt\n-/o/4.pkt\n!/o/5.pkt\n\n/o/6.pkt";
  EXPECT_EQ((std::vector<std::string>{"/o/1.TBL", "/o/3.pkt", "/o/4.pkt", "/o/6.pkt"}),
            pathsToSend(flow));
  EXPECT_EQ("~/o/2.TBL\n#/o/3.pkt\n-/o/4.pkt\n!/o/5.pkt\n\n",
            flowTextWithout(flow, {"/o/1.TBL", "/o/2.TBL", "/o/6.pkt"}));
  platform::ScratchDirectory dir;
  auto files = platform::newPosixFileSystem();
  EXPECT_EQ("", readFlowFile(*files, dir.path("missing.flo")));
  // Not read whole: it may name anything.
  dir.writeFile("long.flo", std::string(kFlowFileLimit, '\n') + "^/o/7.TBL\n");
  EXPECT_FALSE(readFlowFile(*files, dir.path("long.flo")));
}

}  // namespace
}  // namespace talvenik::league
