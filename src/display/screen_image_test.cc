#include "display/screen_image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "display/direct_video.h"
#include "platform/scratch_directory.h"
#include "platform/simulated_platform.h"

namespace talvenik::display {
namespace {


class LoadScreenImageTest : public ::testing::Test, public platform::ScratchDirectory {
 protected:
  LoadScreenImageTest() {
    for (int i = 0; i < kImageBytes; ++i) image_.bytes[i] = static_cast<uint8_t>(0xA0 + i % 7);
    before_ = image_;
  }

  // A file with the header's fields as given and count data bytes of cells
  // 'x' in attribute 1Eh.
  std::string write(const std::string& name, int signature, int length, int count) {
    std::string bytes = {static_cast<char>(signature),
                         '\x00',
                         '\xB8',
                         '\x34',
                         '\x12',
                         static_cast<char>(length & 0xFF),
                         static_cast<char>(length >> 8)};
    for (int i = 0; i < count; ++i) bytes += i % 2 == 0 ? 'x' : '\x1E';
    writeFile(name, bytes);
    return path(name);
  }
  int load(const std::string& path) { return loadScreenImage(video_, files_, path, image_); }

  platform::SimulatedPlatform host_;
  DirectVideo video_{host_};
  toolbox::FileLayer files_{host_.files()};
  ScreenImage image_;
  ScreenImage before_;
};

TEST_F(LoadScreenImageTest, LoadsTheDataIntoTheStartOfTheBuffer) {
  EXPECT_EQ(0, load(write("UTIL4.TB", 0xFD, 4000, 4000)));
  for (int cell = 0; cell < 2000; ++cell) {
    ASSERT_EQ('x', image_.bytes[cell * 2]) << cell;
    ASSERT_EQ(0x1E, image_.bytes[cell * 2 + 1]) << "a colour display keeps colours";
  }
  EXPECT_EQ(before_.bytes[4000], image_.bytes[4000]) << "the spare cell is kept";
}

TEST_F(LoadScreenImageTest, AShortImageKeepsTheRestOfTheBuffer) {
  EXPECT_EQ(0, load(write("HALF.TB", 0xFD, 2000, 2000)));
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(i % 2 == 0 ? 'x' : 0x1E, image_.bytes[i]) << i;
  for (int i = 2000; i < kImageBytes; ++i) ASSERT_EQ(before_.bytes[i], image_.bytes[i]) << i;

  image_ = before_;
  EXPECT_EQ(0, load(write("EMPTY.TB", 0xFD, 0, 0)));
  EXPECT_EQ(before_, image_);
}

TEST_F(LoadScreenImageTest, TakesAtMostTheBuffersSize) {
  EXPECT_EQ(0, load(write("LONG.TB", 0xFD, 4010, 4010)));
  EXPECT_EQ('x', image_.bytes[4000]);
  EXPECT_EQ(0x1E, image_.bytes[4001]);
}

TEST_F(LoadScreenImageTest, MonochromeDisplayGetsGreyCells) {
  host_.setEnvironment("TALVENIK_MONO", "1");
  EXPECT_EQ(0, load(write("UTIL2.TB", 0xFD, 4000, 4000)));
  EXPECT_EQ(0x0F, image_.bytes[1]);
  EXPECT_EQ(0x0F, image_.bytes[3999]);
  EXPECT_EQ(before_.bytes[4001], image_.bytes[4001]) << "only the 2000 cells of the screen";
}

TEST_F(LoadScreenImageTest, FindsTheNameWithoutRegardToCase) {
  write("fig1.puz", 0xFD, 4000, 4000);
  EXPECT_EQ(0, load(path("FIG1.PUZ")));
  EXPECT_EQ('x', image_.bytes[0]);
}

TEST_F(LoadScreenImageTest, FailuresLeaveTheImageAndReturnTheCode) {
  const struct {
    const char* name;
    int signature, length, count;
    int code;
  } cases[] = {
      {"NOTANIMAGE.TB", 0x1A, 4000, 4000, kBadImageSignature},
      {"CUT.TB", 0xFD, 4000, 100, 62},  // shorter than its length says
      {"TINY.TB", 0xFD, 4000, -1, 62},  // not even a header
  };
  for (const auto& c : cases) {
    std::string path = write(c.name, c.signature, c.length, c.count < 0 ? 0 : c.count);
    if (c.count < 0) std::ofstream(path, std::ios::binary) << "\xFD\x00";
    EXPECT_EQ(c.code, load(path)) << c.name;
    EXPECT_EQ(before_, image_) << c.name;
  }
  EXPECT_EQ(53, load(path("MISSING.TB")));
  EXPECT_EQ(before_, image_);
}

}  // namespace
}  // namespace talvenik::display
