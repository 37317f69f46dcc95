// talvenik-check on a copy of the default installation: each damage is
// found as the fault the door would refuse it for, and the untouched copy
// passes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/scratch_directory.h"
#include "platform/simulated_platform.h"
#include "puzzle/protocol_constants.h"
#include "puzzle/score_file.h"
#include "tools/installation_check.h"

namespace talvenik::tools {
namespace {

namespace fs = std::filesystem;

class CheckTest : public ::testing::Test, public platform::ScratchDirectory {
 public:
  void SetUp() override {
    install();
    // The bulletins are written where the board starts the door: here.
    previous_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override { fs::current_path(previous_); }

  // A fresh copy of the default installation, and settings as none were made.
  void install() {
    for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path());
    platform_ = std::make_unique<platform::SimulatedPlatform>();
    const char* build = std::getenv("TALVENIK_BUILD_DIR");
    for (const auto& entry : fs::directory_iterator(build ? build : ".")) {
      const std::string name = entry.path().filename().string();
      if ((name == "TALVENIK.CFG" || name.ends_with(".TB") || name.ends_with(".PUZ")) &&
          entry.is_regular_file()) {
        fs::copy_file(entry.path(), dir_ / name);
      }
    }
  }

  std::vector<std::string> findings() {
    std::vector<std::string> lines;
    for (const Finding& f : checkInstallation(*platform_, dir_.string() + "/")) {
      lines.push_back(findingLine(f));
    }
    return lines;
  }
  std::vector<std::string> configLines() const {
    std::vector<std::string> lines;
    std::string text = readFile("TALVENIK.CFG");
    for (size_t end; (end = text.find("\r\n")) != std::string::npos; text.erase(0, end + 2)) {
      lines.push_back(text.substr(0, end));
    }
    return lines;
  }
  void writeLines(const std::string& name, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    writeFile(name, text);
  }

  std::unique_ptr<platform::SimulatedPlatform> platform_;
  fs::path previous_;
};

TEST_F(CheckTest, DefaultInstallationPasses) {
  EXPECT_EQ(std::vector<std::string>{}, findings());
  EXPECT_FALSE(fs::exists(dir_ / "TALVENIK.ANS")) << "a bulletin probed is removed again";
}

TEST_F(CheckTest, EachFaultIsFoundWithWhatToDo) {
  struct Case {
    const char* what;
    std::function<void(CheckTest&)> damage;
    const char* found;  // the start of the one finding
  };
  const Case cases[] = {
      {"no configuration", [](CheckTest& t) { fs::remove(t.dir_ / "TALVENIK.CFG"); },
       "fault: TALVENIK.CFG: cannot be opened (File not found); write its eight lines"},
      {"seven configuration lines",
       [](CheckTest& t) {
         auto lines = t.configLines();
         lines.resize(7);
         t.writeLines("TALVENIK.CFG", lines);
       },
       "fault: TALVENIK.CFG: has no line 8; the door reads eight lines"},
      {"long board name",
       [](CheckTest& t) {
         auto lines = t.configLines();
         lines[0] = std::string(81, 'B');
         t.writeLines("TALVENIK.CFG", lines);
       },
       "fault: TALVENIK.CFG: line 1 is longer than 80 bytes; shorten it"},
      {"bulletin in a missing directory",
       [](CheckTest& t) {
         auto lines = t.configLines();
         lines[5] = "/nonexistent-dir/B2.TXT";
         t.writeLines("TALVENIK.CFG", lines);
       },
       "fault: TALVENIK.CFG line 6: /nonexistent-dir/B2.TXT cannot be written (Path not found);"},
      {"no bulletin named",
       [](CheckTest& t) {
         auto lines = t.configLines();
         lines[6] = "";
         t.writeLines("TALVENIK.CFG", lines);
       },
       "fault: TALVENIK.CFG line 7: names no bulletin file;"},
      {"missing screen", [](CheckTest& t) { fs::remove(t.dir_ / "UTIL2.TB"); },
       "fault: UTIL2.TB: is missing; copy it from the default installation"},
      {"not a screen image", [](CheckTest& t) { t.writeFile("UTIL3.TB", std::string(4007, 'P')); },
       "fault: UTIL3.TB: is not a screen image (no FD header);"},
      {"screen cut short",
       [](CheckTest& t) { t.writeFile("UTIL4.TB", t.readFile("UTIL4.TB").substr(0, 3000)); },
       "fault: UTIL4.TB: is shorter than its header says;"},
      {"half a screen",
       [](CheckTest& t) {
         std::string image = t.readFile("UTIL1.TB");
         image[5] = static_cast<char>(2000 & 0xFF);
         image[6] = static_cast<char>(2000 >> 8);
         t.writeFile("UTIL1.TB", image);
       },
       "fault: UTIL1.TB: holds 2000 bytes of screen, not 4000;"},
      {"no picture",
       [](CheckTest& t) {
         for (const char* name : {"FIG1.PUZ", "FIG2.PUZ", "FIG3.PUZ"}) fs::remove(t.dir_ / name);
       },
       "fault: FIG*.PUZ: there is no picture; copy the default pictures, or make some with "
       "talvenik-picture"},
      {"damaged picture", [](CheckTest& t) { t.writeFile("FIG2.PUZ", std::string(4007, 'x')); },
       "fault: FIG2.PUZ: is not a screen image"},
      {"template of 22 lines",
       [](CheckTest& t) {
         std::string text = t.readFile("UTIL7.TB");
         size_t at = 0;
         for (int i = 0; i < 22; ++i) at = text.find('\n', at) + 1;
         t.writeFile("UTIL7.TB", text.substr(0, at));
       },
       "fault: UTIL7.TB: has 22 lines, not 23;"},
      {"template line too long",
       [](CheckTest& t) { t.writeFile("UTIL8.TB", std::string(200, '=') + "\r\n"); },
       "fault: UTIL8.TB: line 1 is 110 bytes or longer;"},
      {"short score file", [](CheckTest& t) { t.writeFile("UTIL5.TB", std::string(1000, 'x')); },
       "fault: UTIL5.TB: is shorter than 1040 bytes; copy the fresh score file"},
      {"no score file", [](CheckTest& t) { fs::remove(t.dir_ / "UTIL5.TB"); },
       "fault: UTIL5.TB: cannot be read (File not found);"},
      {"score key too long",
       [](CheckTest& t) {
         t.platform_->setEnvironment("TALVENIK_SCORE_KEY", std::string(45, 'k'));
       },
       "fault: TALVENIK_SCORE_KEY: is longer than 44 characters;"},
      {"port device missing",
       [](CheckTest& t) { t.platform_->setEnvironment("TALVENIK_COM2", "/dev/ttyNOPE"); },
       "fault: TALVENIK_COM2: /dev/ttyNOPE does not open (no such device);"},
      {"base address without a line",
       [](CheckTest& t) {
         t.platform_->setEnvironment("WCBASEID", "2A8");
         t.platform_->setEnvironment("WCIRQID", "5");
       },
       "fault: WCBASEID: no line is named for base 2A8; set TALVENIK_PORT_2A8 to the device"},
      {"no such IRQ",
       [](CheckTest& t) {
         t.platform_->setEnvironment("WCBASEID", "3F8");
         t.platform_->setEnvironment("WCIRQID", "9");
       },
       "fault: WCIRQID: \"9\" is no IRQ line of 1 to 7 or 10 to 15;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    install();
    c.damage(*this);
    const std::vector<std::string> found = findings();
    ASSERT_EQ(1u, found.size()) << (found.empty() ? "" : found[0] + " ...");
    EXPECT_TRUE(found[0].starts_with(c.found)) << found[0];
  }
}

TEST_F(CheckTest, WarningsForWhatTheDoorTakesButCallersWouldNotWant) {
  platform_->setEnvironment("TALVENIK_COM1", "");       // blank: no such port
  platform_->setEnvironment("TALVENIK_COM3", "stdio");  // only when the board starts the door
  platform_->setEnvironment("WCIRQID", "4");
  std::string scores = readFile("UTIL5.TB");
  scores[75] ^= 0x55;  // the second slot of the table of all boards
  writeFile("UTIL5.TB", scores);
  std::string picture = readFile("FIG1.PUZ");
  for (size_t i = 7; i < 7 + 1600; i += 2) {  // two rows of tiles of one colour
    picture[i] = ' ';
    picture[i + 1] = 0x10;
  }
  writeFile("FIG1.PUZ", picture);
  const std::vector<std::string> found = findings();
  ASSERT_EQ(3u, found.size());
  EXPECT_TRUE(found[0].starts_with("warning: FIG1.PUZ: 120 pairs of tiles look nearly alike"))
      << found[0];
  EXPECT_TRUE(
      found[1].starts_with("warning: UTIL5.TB: 1 slots of the table of all boards and 0 "
                           "of this board's do not read with this score key"))
      << found[1];
  EXPECT_TRUE(found[2].starts_with("warning: WCIRQID: is set without the other;")) << found[2];
}

TEST_F(CheckTest, ProgramExitsWithOneOnAFault) {
  auto run = [&] {
    const std::string command =
        std::string(TALVENIK_CHECK) + " " + dir_.string() + " >" + (dir_ / "out.txt").string();
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(0, run());
  EXPECT_EQ("talvenik-check: " + dir_.string() + " is ready for callers\n", readFile("out.txt"));
  fs::remove(dir_ / "UTIL2.TB");
  EXPECT_EQ(1, run());
  EXPECT_EQ(
      "fault: UTIL2.TB: is missing; copy it from the default installation\n"
      "talvenik-check: 1 faults, 0 warnings\n",
      readFile("out.txt"));
}

}  // namespace
}  // namespace talvenik::tools
