// Where the caller's program keeps its configuration and its data on the
// caller's machine, found through the platform: the XDG base directories
// of the environment (XDG_CONFIG_HOME, XDG_DATA_HOME), under HOME when they
// are unset or empty, and "." when HOME is too.
#pragma once

#include <optional>
#include <string>

#include "platform/platform.h"

namespace talvenik::client {

// $XDG_CONFIG_HOME/talvenik/client.cfg, or $HOME/.config/talvenik/client.cfg.
std::string defaultConfigPath(platform::Platform& platform);

// $XDG_DATA_HOME/talvenik, or $HOME/.local/share/talvenik.
std::string defaultDataDirectory(platform::Platform& platform);

// The whole text of the file at path, or nothing when it cannot be opened
// or read (missing, not a regular file, no permission) or holds more than
// kLongestConfigFile bytes, which no configuration does.
inline constexpr size_t kLongestConfigFile = 64 * 1024;
std::optional<std::string> readConfigFile(platform::FileSystem& files, const std::string& path);

// Makes the directory at path with every missing directory before it.
// True when a directory is there afterwards.
bool makeDirectories(platform::FileSystem& files, const std::string& path);

}  // namespace talvenik::client
