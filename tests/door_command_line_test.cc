// The built door started by hand: options are answered on standard output,
// a start outside an installation is refused on standard error, and neither
// writes a file; inside an installation a missing drop file is logged.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "tests/door_process.h"

namespace talvenik::tests {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::set<std::string> namesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the door by a link in dir, from dir, with the arguments; its
// standard output and error go to files outside dir.
Outcome runDoor(const fs::path& dir, const fs::path& outputs, const std::string& arguments) {
  const std::string command = "cd '" + dir.string() + "' && ./talvenik " + arguments + " >'" +
                              (outputs / "out").string() + "' 2>'" + (outputs / "err").string() +
                              "' </dev/null";
  const int raw = std::system(command.c_str());
  Outcome run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = slurp(outputs / "out");
  run.err = slurp(outputs / "err");
  return run;
}

TEST(DoorStartedByHand, AnswersOptionsAndRefusesToRunOutsideAnInstallation) {
  struct Case {
    const char* arguments;
    const char* configuration;  // written beside the link; nullptr: none
    int status;
    const char* out;  // what standard output holds (a part of it)
    const char* err;
    const char* log;  // what ERROR.LOG then holds (a part of it); nullptr: no log
  } cases[] = {
      {"--help", nullptr, 0, "Usage: talvenik", "", nullptr},
      {"--version", nullptr, 0, "talvenik 0.1.0\n", "", nullptr},
      {"-h", nullptr, 0, "Usage: talvenik", "", nullptr},
      {"--bogus", nullptr, 0, "there is no option --bogus", "", nullptr},
      {"node7 --help", nullptr, 0, "Usage: talvenik", "", nullptr},
      {"--help", "TALVENIK.CFG", 0, "Usage: talvenik", "", nullptr},
      {"", nullptr, 1, "", "not a door installation", nullptr},
      {"", "TALVENIK.CFG", 0, "", "", "[]: [DOOR.SYS does not exist]\r\n"},
      {"", "talvenik.cfg", 0, "", "", "[]: [DOOR.SYS does not exist]\r\n"},
  };
  const fs::path build = [] {
    const char* dir = std::getenv("TALVENIK_BUILD_DIR");
    return dir ? fs::path(dir) : fs::current_path();
  }();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.arguments) + (c.configuration ? " in an installation" : ""));
    char pattern[] = "/tmp/talvenik-hand-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const fs::path root = pattern;
    const fs::path dir = root / "bin";
    fs::create_directory(dir);
    fs::create_symlink(build / "talvenik", dir / "talvenik");
    if (c.configuration) fs::copy_file(build / "TALVENIK.CFG", dir / c.configuration);
    const std::set<std::string> before = namesIn(dir);

    const Outcome run = runDoor(dir, root, c.arguments);
    EXPECT_EQ(c.status, run.status);
    EXPECT_NE(std::string::npos, run.out.find(c.out)) << run.out;
    EXPECT_NE(std::string::npos, run.err.find(c.err)) << run.err;
    if (std::string(c.err).empty()) {
      EXPECT_EQ("", run.err);
    }
    if (std::string(c.out).empty()) {
      EXPECT_EQ("", run.out);
    }
    if (c.log) {
      EXPECT_TRUE(slurp(dir / "ERROR.LOG").ends_with(c.log));
    } else {
      EXPECT_EQ(before, namesIn(dir));
    }
    fs::remove_all(root);
  }
}

}  // namespace
}  // namespace talvenik::tests
