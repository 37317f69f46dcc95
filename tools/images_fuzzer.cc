// Fuzz harness: the installation's screen images and pictures as the door
// loads them, and the sysop's files as talvenik-picture and talvenik-check
// read them (screen images, PNG and JPEG). A load that fails leaves the
// image as it was; one that succeeds holds the file's cells, the rest as
// the loader promises; a decoded photograph has the size it says and makes
// a picture without blink.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "display/direct_video.h"
#include "display/screen_image.h"
#include "platform/fuzz_check.h"
#include "platform/fuzz_scratch.h"
#include "platform/simulated_platform.h"
#include "tools/picture.h"

namespace {

using namespace talvenik;
namespace fs = std::filesystem;

const fs::path& root() { return platform::fuzzScratchRoot("images"); }

// The data bytes a screen image's header says, read here from the bytes
// themselves so that the loaders are held against the format, not
// against their own reading of it.
size_t dataBytesTaken(const std::string& bytes, size_t limit) {
  const size_t length = static_cast<uint8_t>(bytes[5]) | static_cast<uint8_t>(bytes[6]) << 8;
  return std::min(length, limit);
}

void loadScreen(const std::string& bytes) {
  fs::create_directories(root());
  const fs::path file = root() / "FIG1.PUZ";
  std::ofstream(file, std::ios::binary) << bytes;
  platform::SimulatedPlatform platform;
  toolbox::FileLayer files(platform.files());
  display::DirectVideo video(platform);
  display::ScreenImage image;
  image.bytes.fill(0xA5);
  const display::ScreenImage before = image;
  const int code = display::loadScreenImage(video, files, file.string(), image);
  if (code != 0) {
    TALVENIK_FUZZ_CHECK(image == before);
  } else {
    TALVENIK_FUZZ_CHECK(bytes.size() >= 7 && static_cast<uint8_t>(bytes[0]) == 0xFD);
    const size_t n = dataBytesTaken(bytes, display::kImageBytes);
    TALVENIK_FUZZ_CHECK(bytes.size() >= 7 + n);
    TALVENIK_FUZZ_CHECK(std::memcmp(image.bytes.data(), bytes.data() + 7, n) == 0);
    for (size_t i = n; i < image.bytes.size(); ++i) TALVENIK_FUZZ_CHECK(image.bytes[i] == 0xA5);
  }
  fs::remove_all(root());
}

void screenCells(const std::string& bytes) {
  std::string error;
  const std::optional<tools::Cells> cells = tools::cellsOfScreenImage(bytes, &error);
  if (!cells) {
    TALVENIK_FUZZ_CHECK(!error.empty());
    return;
  }
  const size_t n = dataBytesTaken(bytes, tools::kCellBytes);
  TALVENIK_FUZZ_CHECK(std::memcmp(cells->data(), bytes.data() + 7, n) == 0);
  for (size_t i = n; i < tools::kCellBytes; ++i) {
    TALVENIK_FUZZ_CHECK((*cells)[i] == (i % 2 == 0 ? ' ' : 0x07));
  }
  // The cells written back are the same screen.
  const std::optional<tools::Cells> again =
      tools::cellsOfScreenImage(tools::screenImageFile(*cells), &error);
  TALVENIK_FUZZ_CHECK(again && *again == *cells);
}

void photograph(const std::string& bytes) {
  std::string error;
  const std::optional<tools::Pixels> pixels = tools::decodeImage(bytes, &error);
  if (!pixels) {
    TALVENIK_FUZZ_CHECK(!error.empty());
    return;
  }
  TALVENIK_FUZZ_CHECK(pixels->width > 0 && pixels->height > 0);
  TALVENIK_FUZZ_CHECK(pixels->rgb.size() == size_t{3} * pixels->width * pixels->height);
  if (int64_t{pixels->width} * pixels->height > 4'000'000) return;  // scaling is the slow part
  const tools::Cells cells = tools::pictureFromPixels(*pixels);
  for (size_t i = 1; i < cells.size(); i += 2) TALVENIK_FUZZ_CHECK((cells[i] & 0x80) == 0);
}

}  // namespace

// The first byte: 0 a screen image the door loads, 1 one the tools read,
// 2 a photograph; the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0:
      loadScreen(bytes);
      break;
    case 1:
      screenCells(bytes);
      break;
    default:
      photograph(bytes);
  }
  return 0;
}
