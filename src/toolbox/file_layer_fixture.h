// The file layer's tests' fixture: the layer over the real files of a fresh
// temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/faulty_file_system.h"
#include "platform/file_system_posix.h"
#include "platform/scratch_directory.h"
#include "toolbox/file_layer.h"

namespace talvenik::toolbox {

// A file layer over the real files of a fresh temporary directory, through a
// fault injector that forwards everything until told otherwise.
class FileLayerTest : public ::testing::Test, public platform::ScratchDirectory {
 protected:
  // Whether permissions bind this process (they do not for root).
  bool permissionsBind() {
    writeFile("probe", "");
    std::filesystem::permissions(path("probe"), std::filesystem::perms::owner_read);
    const bool bind = !std::ofstream(path("probe"), std::ios::app).is_open();
    std::filesystem::remove(path("probe"));
    return bind;
  }

  std::unique_ptr<platform::FileSystem> real_ = platform::newPosixFileSystem();
  platform::FaultyFileSystem faulty_{*real_};
  FileLayer files_{faulty_};
};

}  // namespace talvenik::toolbox
