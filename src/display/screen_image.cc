/*
 * Packs screen cells into the 7-byte-header file form and unpacks them again, on byte strings,
 * with loadScreenImage adding the disk access. Loading decodes twice: first the header alone, to
 * check the signature and learn how much to read, then header and data together. The image is
 * written after that second decode succeeds.
 */
#include "display/screen_image.h"

#include <algorithm>
#include <cstring>

#include "display/direct_video.h"

namespace talvenik::display {

std::string encodeScreenImage(std::string_view data) {
  const size_t n = data.size();
  // Built from single characters because a string literal would end at the first zero byte. A
  // length of 4000 (0FA0h) is stored as A0h, 0Fh.
  std::string file = {'\xFD',
                      '\x00',
                      '\xB8',
                      '\x00',
                      '\x00',
                      static_cast<char>(n & 0xFF),
                      static_cast<char>(n >> 8 & 0xFF)};
  file += data;
  return file;
}

std::string_view screenImageFaultText(ScreenImageFault fault) {
  switch (fault) {
    case ScreenImageFault::kNone:
      return "";
    case ScreenImageFault::kNoHeader:
    case ScreenImageFault::kNotAnImage:
      return "not a screen image (no FD header)";
    case ScreenImageFault::kCutShort:
      return "shorter than its header says";
  }
  return "";
}

void DecodedScreenImage::copyTo(ScreenImage& image) const {
  // An empty view may hold a null pointer, which memcpy must not get even for zero bytes.
  if (data.empty()) return;
  std::memcpy(image.bytes.data(), data.data(), data.size());
}

DecodedScreenImage decodeScreenImage(std::string_view file) {
  DecodedScreenImage decoded;
  if (file.size() < static_cast<size_t>(kImageHeaderBytes)) {
    decoded.fault = ScreenImageFault::kNoHeader;
    return decoded;
  }
  if (static_cast<uint8_t>(file[0]) != 0xFD) {
    decoded.fault = ScreenImageFault::kNotAnImage;
    return decoded;
  }
  // Without the unsigned casts a byte such as A0h could turn negative and spoil the sum; A0h, 0Fh
  // gives 160 + 3840 = 4000.
  decoded.length = static_cast<uint8_t>(file[5]) | static_cast<uint8_t>(file[6]) << 8;
  const size_t taken = static_cast<size_t>(std::min(decoded.length, kImageBytes));
  if (file.size() - kImageHeaderBytes < taken) {
    decoded.fault = ScreenImageFault::kCutShort;
    return decoded;
  }
  decoded.data = file.substr(kImageHeaderBytes, taken);
  return decoded;
}

int loadScreenImage(DirectVideo& video, toolbox::FileLayer& files, const std::string& path,
                    ScreenImage& image) {
  const int handle = files.openFile(path, toolbox::kReadAccess, toolbox::kDenyNone);
  if (files.fileFailed()) return files.lastFileError();
  // Reads everything before the image is touched, so that a failed load
  // leaves it whole: the header, then as many data bytes as it says.
  std::string file(kImageHeaderBytes, '\0');
  files.readBlock(handle, file);
  int code = files.lastFileError();
  if (code == 0) {
    // With just the header present, any length above 0 decodes as kCutShort, which is expected
    // here; the length is set all the same.
    const DecodedScreenImage header = decodeScreenImage(file);
    if (header.fault == ScreenImageFault::kNotAnImage) {
      code = kBadImageSignature;
    } else if (header.length > 0) {
      std::string data(static_cast<size_t>(std::min(header.length, kImageBytes)), '\0');
      files.readBlock(handle, data);
      code = files.lastFileError();
      file += data;
    }
  }
  files.closeFile(handle);
  // An earlier error takes precedence over one from closing.
  if (code == 0) code = files.lastFileError();
  if (code != 0) return code;

  const DecodedScreenImage decoded = decodeScreenImage(file);
  if (!decoded.ok()) return 62;  // "Input past end"; the reads above have said so already
  decoded.copyTo(image);
  if (video.isMonochromeDisplay()) DirectVideo::toMonochrome(image.bytes.data(), 2000);
  return 0;
}

}  // namespace talvenik::display
