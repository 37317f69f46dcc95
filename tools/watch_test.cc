// talvenik-watch against a screen file written here: a whole first frame,
// then only the cells that change, and the terminal given back at the end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/console_render.h"
#include "platform/scratch_directory.h"

namespace talvenik {
namespace {

using namespace std::chrono_literals;
using Screen = std::array<uint8_t, 4000>;

class WatchTest : public ::testing::Test {
 protected:
  ~WatchTest() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  void start() {
    pid_ = fork();
    if (pid_ == 0) {
      const int out = open(dir_.path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out, 1);
      execl(TALVENIK_WATCH, TALVENIK_WATCH, dir_.path("screen").c_str(), nullptr);
      _exit(127);
    }
  }
  void writeScreen(const Screen& screen) {
    // In place, as the door's mapping changes it.
    const int fd = open(dir_.path("screen").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_EQ(4000, pwrite(fd, screen.data(), screen.size(), 0));
    close(fd);
  }
  // The watch's output once it ends with expected, or all of it after 3 s.
  std::string outputEndingWith(const std::string& expected) {
    std::string out;
    for (int i = 0; i < 300; ++i) {
      out = dir_.readFile("out");
      if (out.ends_with(expected)) break;
      std::this_thread::sleep_for(10ms);
    }
    return out;
  }

  platform::ScratchDirectory dir_;
  pid_t pid_ = -1;
};

TEST_F(WatchTest, DrawsTheWholeScreenThenOnlyWhatChanged) {
  Screen first;
  for (int i = 0; i < 2000; ++i) {
    first[i * 2] = static_cast<uint8_t>('a' + i % 26);
    first[i * 2 + 1] = static_cast<uint8_t>(i % 128);
  }
  start();
  EXPECT_NE(
      std::string::npos,
      outputEndingWith("waiting for the door's screen in " + dir_.path("screen")).find("waiting"));
  writeScreen(first);
  const std::string whole = platform::ansiUpdate(nullptr, first.data());
  std::string out = outputEndingWith(whole);
  ASSERT_TRUE(out.ends_with(whole)) << out.size();

  Screen second = first;
  second[(12 * 80 + 40) * 2] = 0xDB;
  second[(12 * 80 + 40) * 2 + 1] = 0x4E;
  writeScreen(second);
  const std::string change = platform::ansiUpdate(first.data(), second.data());
  out = outputEndingWith(whole + change);
  EXPECT_TRUE(out.ends_with(whole + change));

  kill(pid_, SIGTERM);
  int status = 0;
  ASSERT_EQ(pid_, waitpid(pid_, &status, 0));
  pid_ = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(dir_.readFile("out").ends_with(whole + change + "\x1b[0m\x1b[?25h\x1b[?1049l"));
}

// A screen no door can ever make is refused at once, not waited for.
TEST_F(WatchTest, RefusesADirectoryAndAPathInAMissingDirectory) {
  const std::pair<std::string, std::string> cases[] = {
      {dir_.path(""), dir_.path("") + " is a directory, not a door's screen file"},
      {dir_.path("run/node1.screen"), dir_.path("run/node1.screen") + ": there is no directory " +
                                          dir_.path("run") +
                                          ", so no door can make its screen there"},
  };
  for (const auto& [path, why] : cases) {
    SCOPED_TRACE(path);
    const std::string command = "timeout 5 " + std::string(TALVENIK_WATCH) + " " + path + " >" +
                                dir_.path("out") + " 2>" + dir_.path("err");
    const int status = std::system(command.c_str());
    EXPECT_EQ(1, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    EXPECT_EQ("talvenik-watch: " + why + "\n", dir_.readFile("err"));
    EXPECT_EQ("", dir_.readFile("out"));  // the terminal left as it was
  }
}

}  // namespace
}  // namespace talvenik
