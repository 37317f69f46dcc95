// A scratch directory and file reading for the fuzz harnesses that work on
// real files: one directory per process and harness, the same for every
// input the process runs.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace talvenik::platform {

// TMPDIR/talvenik-NAME-fuzz-N, with N drawn once per process. Not made here:
// a harness makes and empties it as each input needs.
inline const std::filesystem::path& fuzzScratchRoot(const std::string& name) {
  static const std::filesystem::path path = [&] {
    std::random_device device;
    return std::filesystem::temp_directory_path() /
           ("talvenik-" + name + "-fuzz-" + std::to_string(device()));
  }();
  return path;
}

// The whole of a file's bytes; empty when it cannot be read.
inline std::string fuzzFileContents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace talvenik::platform
