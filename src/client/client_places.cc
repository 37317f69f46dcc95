/*
 * Works out where the client's configuration and data live and does the file work there. An
 * environment variable that is unset or empty falls back to a default, so HOME matters only where
 * the XDG variable gives nothing. Reading and directory making report failure only through their
 * results, with no cause.
 */
#include "client/client_places.h"

#include <cstdint>

namespace talvenik::client {

namespace {

std::string environmentOr(platform::Platform& platform, const std::string& name,
                          const std::string& fallback) {
  const std::optional<std::string> value = platform.environment(name);
  return value && !value->empty() ? *value : fallback;
}

std::string home(platform::Platform& platform) { return environmentOr(platform, "HOME", "."); }

}  // namespace

std::string defaultConfigPath(platform::Platform& platform) {
  return environmentOr(platform, "XDG_CONFIG_HOME", home(platform) + "/.config") +
         "/talvenik/client.cfg";
}

std::string defaultDataDirectory(platform::Platform& platform) {
  return environmentOr(platform, "XDG_DATA_HOME", home(platform) + "/.local/share") + "/talvenik";
}

std::optional<std::string> readConfigFile(platform::FileSystem& files, const std::string& path) {
  const int handle = files.open(path, platform::OpenMode{}, nullptr);
  if (handle < 0) return std::nullopt;
  std::string text;
  bool whole = false;
  for (;;) {
    uint8_t buffer[4096];
    const int64_t got = files.read(handle, buffer, sizeof buffer, nullptr);
    if (got <= 0) {
      // Only a read of 0 bytes, the end of the file, makes the text whole; a negative result or
      // the length limit leaves it false.
      whole = got == 0;
      break;
    }
    text.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(got));
    // Checked after the append, so exactly 65536 bytes still pass and an endless file stops soon
    // after.
    if (text.size() > kLongestConfigFile) break;
  }
  files.close(handle, nullptr);
  if (!whole) return std::nullopt;
  return text;
}

bool makeDirectories(platform::FileSystem& files, const std::string& path) {
  if (path.empty() || files.status(path).isDirectory) return !path.empty();
  // The parent first: everything before the last separator that ends a name.
  const size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return false;  // only separators: the root
  const size_t slash = path.rfind('/', end);
  // A slash at 0 is the root, which needs no making: "/a/b" recurses to "/a" and stops there.
  if (slash != std::string::npos && slash > 0 && !makeDirectories(files, path.substr(0, slash))) {
    return false;
  }
  // Another process may make it meanwhile: what counts is that it is there.
  files.makeDirectory(path, nullptr);
  return files.status(path).isDirectory;
}

}  // namespace talvenik::client
