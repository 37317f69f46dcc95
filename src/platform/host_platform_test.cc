// The host platform on the real kernel: the program's path from argv[0].
#include "platform/host_platform.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "platform/scratch_directory.h"

namespace talvenik::platform {
namespace {

namespace fs = std::filesystem;

// PATH for the time of one test.
class PathSetting {
 public:
  explicit PathSetting(const std::string& value) {
    if (const char* old = getenv("PATH")) old_ = old;
    setenv("PATH", value.c_str(), 1);
  }
  ~PathSetting() { setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

// A board may exec the door by its full path with argv[0] only its bare
// name: a program of that name on PATH counts only when it is the one that
// runs, so the installation is still found.
TEST(HostPlatformProgramPath, BareNameIsTheRunningProgramUnlessPathHasIt) {
  ScratchDirectory scratch;
  const std::string running = fs::read_symlink("/proc/self/exe").string();
  fs::create_directories(scratch.path("other"));
  scratch.writeFile("other/talvenik", "#!/bin/sh\n");
  fs::permissions(scratch.path("other/talvenik"), fs::perms::owner_all);
  fs::create_directories(scratch.path("linked"));
  fs::create_symlink(running, scratch.path("linked/talvenik"));

  struct Case {
    const char* path;
    std::string argv0;
    std::string expected;
  };
  const Case cases[] = {
      {"empty", "talvenik", running},
      {"other", "talvenik", running},
      {"other:linked", "talvenik", scratch.path("linked/talvenik")},
      {"other", "", running},
      // A link started by its path keeps the link's directory.
      {"other", scratch.path("linked/talvenik"), scratch.path("linked/talvenik")},
  };
  for (const Case& c : cases) {
    std::string dirs;
    for (std::string rest = c.path; !rest.empty();) {
      const size_t colon = rest.find(':');
      dirs += (dirs.empty() ? "" : ":") + scratch.path(rest.substr(0, colon));
      rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    }
    PathSetting path(dirs);
    EXPECT_EQ(c.expected, HostPlatform(c.argv0).programPath()) << c.path << " " << c.argv0;
  }
}

}  // namespace
}  // namespace talvenik::platform
