#include "display/screen_image.h"

#include <algorithm>
#include <cstring>

#include "display/direct_video.h"

namespace talvenik::display {

int loadScreenImage(DirectVideo& video, toolbox::FileLayer& files, const std::string& path,
                    ScreenImage& image) {
  const int handle = files.openFile(path, 0, 4);
  if (files.fileFailed()) return files.lastFileError();
  // Reads everything before the image is touched, so that a failed load
  // leaves it whole.
  std::string header(7, '\0');
  files.readBlock(handle, header);
  int code = files.lastFileError();
  std::string data;
  if (code == 0 && static_cast<uint8_t>(header[0]) != 0xFD) code = kBadImageSignature;
  if (code == 0) {
    const int length = static_cast<uint8_t>(header[5]) | static_cast<uint8_t>(header[6]) << 8;
    data.assign(static_cast<size_t>(std::min(length, kImageBytes)), '\0');
    if (!data.empty()) {
      files.readBlock(handle, data);
      code = files.lastFileError();
    }
  }
  files.closeFile(handle);
  if (code == 0) code = files.lastFileError();
  if (code != 0) return code;

  std::memcpy(image.bytes.data(), data.data(), data.size());
  if (video.isMonochromeDisplay()) DirectVideo::toMonochrome(image.bytes.data(), 2000);
  return 0;
}

}  // namespace talvenik::display
