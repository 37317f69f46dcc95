/*
 * Tests the codec on bytes in memory and the loader on files written to a scratch directory. The
 * fixture fills image_ with a known pattern and keeps a copy in before_, so each load test can
 * tell which bytes were replaced and which were left alone. write() makes the file, well formed or
 * damaged, and load() passes it to loadScreenImage with the fixture's video and file layer.
 */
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

TEST(ScreenImageCodecTest, EncodesTheHeaderAndDecodesTheData) {
  const std::string data(4000, '\xB1');
  const std::string file = encodeScreenImage(data);
  // The explicit length 7 is needed because the literal contains zero bytes.
  EXPECT_EQ(std::string("\xFD\x00\xB8\x00\x00\xA0\x0F", 7), file.substr(0, 7));
  EXPECT_EQ(data, file.substr(7));
  const DecodedScreenImage decoded = decodeScreenImage(file);
  EXPECT_EQ(ScreenImageFault::kNone, decoded.fault);
  EXPECT_EQ(4000, decoded.length);
  EXPECT_EQ(data, decoded.data);
}

TEST(ScreenImageCodecTest, DecodesWhatTheDoorTakesAndSaysWhyNot) {
  // Header: signature, segment and offset (ignored), length.
  auto header = [](char signature, int length) {
    // The offset is 1234h rather than the encoder's 0, so the good cases pass only if the decoder
    // ignores it.
    return std::string{signature,
                       '\x00',
                       '\xB8',
                       '\x34',
                       '\x12',
                       static_cast<char>(length & 0xFF),
                       static_cast<char>(length >> 8)};
  };
  const struct {
    const char* what;
    std::string file;
    ScreenImageFault fault;
    // The expected length is 0 when decoding stops before the length field is read, and the
    // header's own value otherwise, also for kCutShort.
    int length;
    // Expected size of the decoded view: 0 on a fault, and at most kImageBytes, so a header saying
    // 4010 gives 4002.
    size_t data;
  } cases[] = {
      {"empty", "", ScreenImageFault::kNoHeader, 0, 0},
      {"half a header", header('\xFD', 4000).substr(0, 6), ScreenImageFault::kNoHeader, 0, 0},
      {"no signature", header('\x1A', 10) + std::string(10, 'x'), ScreenImageFault::kNotAnImage, 0,
       0},
      {"cut short", header('\xFD', 4000) + std::string(100, 'x'), ScreenImageFault::kCutShort, 4000,
       0},
      {"a header alone", header('\xFD', 4000), ScreenImageFault::kCutShort, 4000, 0},
      {"no data", header('\xFD', 0), ScreenImageFault::kNone, 0, 0},
      {"bytes after the data", header('\xFD', 10) + std::string(20, 'x'), ScreenImageFault::kNone,
       10, 10},
      {"longer than the buffer", header('\xFD', 4010) + std::string(4010, 'x'),
       ScreenImageFault::kNone, 4010, kImageBytes},
      {"the buffer's worth of a longer one", header('\xFD', 4010) + std::string(kImageBytes, 'x'),
       ScreenImageFault::kNone, 4010, kImageBytes},
  };
  for (const auto& c : cases) {
    const DecodedScreenImage decoded = decodeScreenImage(c.file);
    EXPECT_EQ(c.fault, decoded.fault) << c.what;
    EXPECT_EQ(c.length, decoded.length) << c.what;
    EXPECT_EQ(c.data, decoded.data.size()) << c.what;
    // A view from a faulted decode does not point into the file, so the address is compared only
    // where data is expected.
    if (!c.data) continue;
    // Comparing addresses shows that the result is a view into the input and not a copy.
    EXPECT_EQ(c.file.data() + 7, decoded.data.data()) << c.what << ": the data after the header";
  }
}

class LoadScreenImageTest : public ::testing::Test, public platform::ScratchDirectory {
 protected:
  LoadScreenImageTest() {
    // The values run from A0h to A6h and so never equal 'x' or 1Eh, the bytes that write() stores.
    // An untouched byte cannot pass for a loaded one.
    for (int i = 0; i < kImageBytes; ++i) image_.bytes[i] = static_cast<uint8_t>(0xA0 + i % 7);
    before_ = image_;
  }

  // A file with the signature and length as given and the first count
  // (<= length) data bytes of cells 'x' in attribute 1Eh.
  std::string write(const std::string& name, int signature, int length, int count) {
    // The header is encoded for the full length before the bytes are cut, so it keeps claiming
    // length when count is smaller. With length 4000 and count 100 the file has 107 bytes but its
    // header still says 4000.
    std::string data;
    for (int i = 0; i < length; ++i) data += i % 2 == 0 ? 'x' : '\x1E';
    std::string bytes = encodeScreenImage(data);
    bytes[0] = static_cast<char>(signature);
    bytes.resize(kImageHeaderBytes + count);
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
  // Byte 4000 is the first byte of cell index 2000, just past the visible screen.
  EXPECT_EQ(before_.bytes[4000], image_.bytes[4000]) << "the spare cell is kept";
}

TEST_F(LoadScreenImageTest, AShortImageKeepsTheRestOfTheBuffer) {
  EXPECT_EQ(0, load(write("HALF.TB", 0xFD, 2000, 2000)));
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(i % 2 == 0 ? 'x' : 0x1E, image_.bytes[i]) << i;
  for (int i = 2000; i < kImageBytes; ++i) ASSERT_EQ(before_.bytes[i], image_.bytes[i]) << i;

  // Restores the pattern that the first load overwrote, so the comparison below covers the whole
  // buffer.
  image_ = before_;
  EXPECT_EQ(0, load(write("EMPTY.TB", 0xFD, 0, 0)));
  EXPECT_EQ(before_, image_);
}

TEST_F(LoadScreenImageTest, TakesAtMostTheBuffersSize) {
  // Of the 4010 bytes the loader takes 4002, which also fills the spare cell at bytes 4000 and
  // 4001.
  EXPECT_EQ(0, load(write("LONG.TB", 0xFD, 4010, 4010)));
  EXPECT_EQ('x', image_.bytes[4000]);
  EXPECT_EQ(0x1E, image_.bytes[4001]);
}

TEST_F(LoadScreenImageTest, MonochromeDisplayGetsGreyCells) {
  // Set after video_ was constructed, so the test relies on the variable being looked up later
  // than that.
  host_.setEnvironment("TALVENIK_MONO", "1");
  EXPECT_EQ(0, load(write("UTIL2.TB", 0xFD, 4000, 4000)));
  // Attribute 1Eh from the file has become 0Fh, at the first cell and at the last visible one.
  EXPECT_EQ(0x0F, image_.bytes[1]);
  EXPECT_EQ(0x0F, image_.bytes[3999]);
  EXPECT_EQ(before_.bytes[4001], image_.bytes[4001]) << "only the 2000 cells of the screen";
}

TEST_F(LoadScreenImageTest, FindsTheNameWithoutRegardToCase) {
  // Stored in lower case and opened in upper case, so the exact name is missing on a
  // case-sensitive file system.
  write("fig1.puz", 0xFD, 4000, 4000);
  EXPECT_EQ(0, load(path("FIG1.PUZ")));
  EXPECT_EQ('x', image_.bytes[0]);
}

TEST_F(LoadScreenImageTest, FailuresLeaveTheImageAndReturnTheCode) {
  const struct {
    const char* name;
    // A count of -1 marks the case whose file is shorter than a header.
    int signature, length, count;
    int code;
  } cases[] = {
      {"NOTANIMAGE.TB", 0x1A, 4000, 4000, kBadImageSignature},
      {"CUT.TB", 0xFD, 4000, 100, 62},  // shorter than its length says
      {"TINY.TB", 0xFD, 4000, -1, 62},  // not even a header
  };
  for (const auto& c : cases) {
    std::string path = write(c.name, c.signature, c.length, c.count < 0 ? 0 : c.count);
    // Replaces the file just written. The stream is a temporary, so it is flushed and closed
    // before load() opens the path.
    if (c.count < 0) std::ofstream(path, std::ios::binary) << "\xFD\x00";
    EXPECT_EQ(c.code, load(path)) << c.name;
    // image_ is not reset between cases, so each failure must leave it whole for the next
    // comparison too.
    EXPECT_EQ(before_, image_) << c.name;
  }
  EXPECT_EQ(53, load(path("MISSING.TB")));
  EXPECT_EQ(before_, image_);
}

}  // namespace
}  // namespace talvenik::display
