// talvenik-check on a copy of the default installation: each damage is
// found as the fault the door would refuse it for, and the untouched copy
// passes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>

#include "platform/faulty_file_system.h"
#include "platform/file_system_posix.h"
#include "platform/scratch_directory.h"
#include "platform/simulated_platform.h"
#include "puzzle/protocol_constants.h"
#include "puzzle/score_file.h"
#include "toolbox/file_layer.h"
#include "tools/installation_check.h"
#include "tools/picture.h"

namespace talvenik::tools {
namespace {

namespace fs = std::filesystem;

// The host's files as a user without some rights sees them (the tests run
// as root, whom permissions do not bind): writing the files named, or
// making a file in the directories named, is denied with the host's answer.
class DeniedFileSystem : public platform::FaultyFileSystem {
 public:
  // Hands the base a POSIX file system, so what the overrides below let through is tried on the
  // real files of the scratch directory.
  DeniedFileSystem() : FaultyFileSystem(platform::newPosixFileSystem()) {}

  // Paths are matched as whole strings with no normalising, so a test must spell them as the check
  // builds them: the installation's directory, its "/", then the name.
  std::set<std::string> readOnlyFiles;
  std::set<std::string> unreadableFiles;
  std::set<std::string> closedDirectories;  // ending in "/"
  // What deny() reports. A case may replace it before the file system is handed over, to play a
  // read-only file system instead of missing rights.
  platform::FileError answer{platform::FileCondition::kAccessDenied};

  int open(const std::string& path, platform::OpenMode mode, platform::FileError* error) override {
    // Access 0 is reading, so a read-only file still opens for that; a nonzero access to it is
    // denied. An unreadable file is denied whatever the mode.
    if (mode.access != 0 && readOnlyFiles.contains(path)) return deny(error);
    if (unreadableFiles.contains(path)) return deny(error);
    return FaultyFileSystem::open(path, mode, error);
  }
  int create(const std::string& path, platform::FileError* error) override {
    // The substr keeps the path up to and including its last "/": "/a/bbs/X.TXT" gives "/a/bbs/".
    // Closing "/a/" therefore leaves "/a/bbs/" open, and a path without "/" gives the empty
    // string, because npos + 1 wraps to 0.
    if (readOnlyFiles.contains(path) ||
        closedDirectories.contains(path.substr(0, path.rfind('/') + 1))) {
      return deny(error);
    }
    return FaultyFileSystem::create(path, error);
  }
  platform::FileStatus status(const std::string& path) override {
    platform::FileStatus status = FaultyFileSystem::status(path);
    // The status has to agree with what open() answers, so that a caller that asks first and one
    // that just tries learn the same. A file the host itself calls read-only stays so.
    status.readOnly = status.readOnly || readOnlyFiles.contains(path);
    return status;
  }

 private:
  int deny(platform::FileError* error) {
    // The caller may pass no place for the error; the -1 alone then tells it that there is no
    // handle.
    if (error) *error = answer;
    return -1;
  }
};

// Every file under dir, with its bytes, to show that the check leaves
// everything as it found it.
std::map<std::string, std::string> filesUnder(const fs::path& dir) {
  // A map is ordered by path, so two snapshots compare equal whatever order the directory iterator
  // took.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

// Holds one installation in the scratch directory dir_ and the simulated platform that the check
// runs on. A test damages the files or the platform, then compares the lines of findings() with
// what a sysop should read. The members are public because the tables of cases reach them through
// a CheckTest&.
class CheckTest : public ::testing::Test, public platform::ScratchDirectory {
 public:
  void SetUp() override {
    // Comes before the change of directory, since the fallback "." for the build directory is
    // resolved from the current one. A test that installs again does so from dir_ and needs
    // TALVENIK_BUILD_DIR set to an absolute path.
    install();
    // The bulletins are written where the board starts the door: here.
    previous_ = fs::current_path();
    fs::current_path(dir_);
  }
  // The current directory belongs to the whole process, so the next test must get back the one
  // this test started with.
  void TearDown() override { fs::current_path(previous_); }

  // A fresh copy of the default installation, named and with full bulletin
  // paths as a sysop sets it up, and settings as none were made.
  void install() {
    installShipped();
    auto lines = configLines();
    lines[0] = "Nightfall BBS";
    fs::create_directory(dir_ / "bbs");  // where the board shows them
    for (int i = 4; i < 7; ++i) lines[i] = (dir_ / "bbs" / lines[i]).string();
    writeLines("TALVENIK.CFG", lines);
  }
  // The default installation as it ships.
  void installShipped() {
    // Empties dir_ but keeps the directory itself, which is the current one after SetUp().
    // Subdirectories go too, so a test that needs one must make it after this call.
    for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path());
    // A new platform forgets the environment, line factory and file system that an earlier case
    // set. Whatever a test sets on the platform must therefore follow the install.
    platform_ = std::make_unique<platform::SimulatedPlatform>();
    const char* build = std::getenv("TALVENIK_BUILD_DIR");
    for (const auto& entry : fs::directory_iterator(build ? build : ".")) {
      const std::string name = entry.path().filename().string();
      // Picks the installation's files out of whatever else lies in the build directory. UTIL5.LCK
      // and LEAGUE.CFG do not match, so a test that needs one writes it.
      if ((name == "TALVENIK.CFG" || name.ends_with(".TB") || name.ends_with(".PUZ")) &&
          entry.is_regular_file()) {
        fs::copy_file(entry.path(), dir_ / name);
      }
    }
  }

  // Runs the check inside this process and gives its findings as the lines a sysop reads, in the
  // order reported. nodeDir is the directory relative bulletin paths are found from; most tests
  // leave it empty because install() made those paths full.
  std::vector<std::string> findings(const std::string& nodeDir = "") {
    std::vector<std::string> lines;
    for (const Finding& f : checkInstallation(*platform_, dir_.string() + "/", nodeDir)) {
      lines.push_back(findingLine(f));
    }
    return lines;
  }
  std::vector<std::string> configLines() const {
    std::vector<std::string> lines;
    std::string text = readFile("TALVENIK.CFG");
    // Each round takes the text before the first CRLF and erases it with its CRLF:
    // "a\r\n\r\nb\r\n" gives "a", "" and "b". Empty lines are kept, so indexes still match line
    // numbers; text after the last CRLF is not returned.
    for (size_t end; (end = text.find("\r\n")) != std::string::npos; text.erase(0, end + 2)) {
      lines.push_back(text.substr(0, end));
    }
    return lines;
  }
  void writeLines(const std::string& name, const std::vector<std::string>& lines) {
    std::string text;
    // The last line gets its CRLF as well, otherwise configLines() would lose it when the file is
    // read back.
    for (const std::string& line : lines) text += line + "\r\n";
    writeFile(name, text);
  }

  std::unique_ptr<platform::SimulatedPlatform> platform_;
  fs::path previous_;
};

TEST_F(CheckTest, ShippedConfigurationIsWarnedAboutAndASetUpOnePasses) {
  installShipped();
  fs::create_directory(dir_ / "node1");
  // Taken after node1 is made and before the check runs, so that a difference afterwards can come
  // only from the check.
  const auto before = filesUnder(dir_);
  // Whole lines in their order: the three relative bulletin lines share one warning, which names
  // the node directory passed in, with its closing "/".
  EXPECT_EQ((std::vector<std::string>{
                "warning: TALVENIK.CFG line 1: \"Talvenik Test Board\" is the default "
                "installation's board name; callers see it and the score tables carry it: put "
                "your board's name there",
                "warning: TALVENIK.CFG lines 5, 6, 7: relative bulletin paths are found from the "
                "directory the board starts the door in (here: " +
                    (dir_ / "node1/").string() +
                    "), so each node writes bulletins of its own; give full paths, where the "
                    "board shows the bulletins"}),
            findings((dir_ / "node1/").string()));
  EXPECT_EQ(before, filesUnder(dir_)) << "the check made or removed a file";

  install();
  const auto setUp = filesUnder(dir_);
  // The set-up copy needs no node directory, since its bulletin paths are full.
  EXPECT_EQ(std::vector<std::string>{}, findings());
  EXPECT_EQ(setUp, filesUnder(dir_)) << "the check made or removed a file";
}

// Gives each case a fresh installation, does one damage and expects exactly one finding that
// begins with the given text. To add a case, add damage that breaks a single rule; damage that
// breaks two gives two findings and fails.
TEST_F(CheckTest, EachFaultIsFoundWithWhatToDo) {
  struct Case {
    const char* what;
    std::function<void(CheckTest&)> damage;
    const char* found;  // the start of the one finding
  };
  // Several damages sit just past a limit: a board name of 81 bytes where 80 pass, a key of 45
  // characters where 44 pass, and FIGPHOTO1, nine characters before the dot where eight pass.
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
      {"lock file a link",
       [](CheckTest& t) { fs::create_symlink(t.dir_ / "elsewhere.LCK", t.dir_ / "UTIL5.LCK"); },
       "fault: UTIL5.LCK: is a symbolic link, which the door refuses to lock through: every game "
       "won is lost; remove the link"},
      {"bulletin in a missing directory",
       [](CheckTest& t) {
         auto lines = t.configLines();
         // The path is absolute, so the node directory plays no part; the missing parent directory
         // is what keeps the bulletin from being made.
         lines[5] = "/nonexistent-dir/B2.TXT";
         t.writeLines("TALVENIK.CFG", lines);
       },
       "fault: TALVENIK.CFG line 6: /nonexistent-dir/B2.TXT is missing and cannot be made (its "
       "directory does not exist);"},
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
         // Bytes 5 and 6 of the header are the length, low byte first: 2000 is 0x07D0, so byte 5
         // becomes 0xD0 and byte 6 becomes 0x07. The data after the header stays, so this is told
         // apart from the file cut short above.
         image[5] = static_cast<char>(2000 & 0xFF);
         image[6] = static_cast<char>(2000 >> 8);
         t.writeFile("UTIL1.TB", image);
       },
       "fault: UTIL1.TB: holds 2000 bytes of screen, not 4000;"},
      {"no picture",
       [](CheckTest& t) {
         // The default pictures must all go for this finding; the renaming case below takes away
         // just FIG3.PUZ and is told about the name instead.
         for (const char* name : {"FIG1.PUZ", "FIG2.PUZ", "FIG3.PUZ"}) fs::remove(t.dir_ / name);
       },
       "fault: FIG*.PUZ: there is no picture; copy the default pictures, or make some with "
       "talvenik-picture"},
      {"damaged picture", [](CheckTest& t) { t.writeFile("FIG2.PUZ", std::string(4007, 'x')); },
       "fault: FIG2.PUZ: is not a screen image"},
      {"picture the door never offers",
       [](CheckTest& t) { fs::rename(t.dir_ / "FIG3.PUZ", t.dir_ / "FIGPHOTO1.PUZ"); },
       "fault: FIGPHOTO1.PUZ: the door never offers this picture: the name is longer than 8.3 "
       "(more than 8 characters before the dot); name it FIG, at most 5 more letters or digits "
       "and .PUZ, such as FIG4.PUZ"},
      {"template of 22 lines",
       [](CheckTest& t) {
         std::string text = t.readFile("UTIL7.TB");
         size_t at = 0;
         // Each find starts just after the newline found before, so after 22 rounds at stands
         // behind the 22nd newline and the substr keeps 22 whole lines. The text must have that
         // many: a find that fails gives npos, and adding 1 would start again at 0.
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
      {"port the user may not open",
       [](CheckTest& t) {
         t.platform_->setEnvironment("TALVENIK_COM1", "/dev/ttyS0");
         // The factory takes the place of opening the device, so the refusal does not depend on
         // which ports the host has or who runs the test. The null line says that the open failed,
         // the error says why.
         t.platform_->setLineFactory([](const std::string&, platform::LineOpenError* error) {
           *error = platform::LineOpenError::kPermissionDenied;
           return nullptr;
         });
       },
       "fault: TALVENIK_COM1: /dev/ttyS0 does not open (permission denied); the user the board "
       "starts the door as must be able to open it (for a serial port, usually as a member of "
       "the group dialout)"},
      {"longest game not a number",
       [](CheckTest& t) {
         auto lines = t.configLines();
         lines[3] = "abc";
         t.writeLines("TALVENIK.CFG", lines);
       },
       "fault: TALVENIK.CFG line 4: \"abc\" is not a number of minutes (the door would read it "
       "as 0, the caller's own time left); give the longest game in minutes"},
      {"base address without a line",
       [](CheckTest& t) {
         // Both variables are set, because one without the other is a finding of its own. Nothing
         // names a device for 2A8, and IRQ 5 is within the accepted range, so the base is the one
         // thing wrong.
         t.platform_->setEnvironment("WCBASEID", "2A8");
         t.platform_->setEnvironment("WCIRQID", "5");
       },
       "fault: WCBASEID: no line is named for base 2A8; set TALVENIK_PORT_2A8 to the device"},
      {"no such IRQ",
       [](CheckTest& t) {
         // The reverse of the case above: base 3F8 brings no finding here, and 9 lies in the gap
         // between 7 and 10.
         t.platform_->setEnvironment("WCBASEID", "3F8");
         t.platform_->setEnvironment("WCIRQID", "9");
       },
       "fault: WCIRQID: \"9\" is no IRQ line of 1 to 7 or 10 to 15;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Undoes the damage of the case before, on disk and in the platform, so the cases do not
    // depend on their order.
    install();
    c.damage(*this);
    const std::vector<std::string> found = findings();
    // Also guards found[0] below. One damage must not bring follow-on findings: UTIL8.TB with its
    // single line of 200 characters is reported for the length, not for its missing lines as well.
    // A failure here ends the test, so later cases are not run.
    ASSERT_EQ(1u, found.size()) << (found.empty() ? "" : found[0] + " ...");
    EXPECT_TRUE(found[0].starts_with(c.found)) << found[0];
  }
}

// Line 4 as sysops write a number of minutes passes; anything the door
// would read otherwise is a fault.
TEST_F(CheckTest, LineFourIsANumberOfMinutesOrAFault) {
  // A digit on one side of the point is enough ("7." and ".5"), a lone point is not. Spaces may
  // stand around the number but not inside it, and an empty line passes. Signs, exponents, a
  // second point and trailing letters are refused.
  const struct {
    const char* line;
    bool number;
  } cases[] = {{"30", true},     {"7.5", true},   {"7.", true},    {".5", true},
               {"  12 ", true},  {"", true},      {".", false},    {"7.5.1", false},
               {"1e3", false},   {"-5", false},   {"12abc", false}, {"3 0", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    install();
    auto lines = configLines();
    lines[3] = c.line;
    writeLines("TALVENIK.CFG", lines);
    const std::vector<std::string> found = findings();
    if (c.number) {
      EXPECT_EQ(std::vector<std::string>{}, found);
    } else {
      ASSERT_EQ(1u, found.size());
      EXPECT_TRUE(found[0].starts_with("fault: TALVENIK.CFG line 4:")) << found[0];
    }
  }
}

// A sysop's own screens are held to what the door draws on them and copies
// out of them, as the default art is in the build.
TEST_F(CheckTest, ScreensThatTheDoorWouldDrawOverOrCopyWrongAreFaults) {
  // A photo made into the play graphics: no arrows or help box to copy.
  Pixels photo{160, 100, std::vector<uint8_t>(160 * 100 * 3)};
  // Gives the pixels changing colours, so that the areas tested are not blank by chance. The cast
  // wraps the values: i = 21 gives 777 / 3 = 259, stored as 3.
  for (size_t i = 0; i < photo.rgb.size(); ++i) photo.rgb[i] = static_cast<uint8_t>(i * 37 / 3);
  // Written through the picture tool's own functions, so the file is a well-formed screen image
  // and what is found concerns its contents alone.
  writeFile("UTIL1.TB", screenImageFile(pictureFromPixels(photo)));
  // One cell drawn where the win screen's time goes.
  std::string win = readFile("UTIL2.TB");
  // Skips the 7 header bytes, then two bytes for each cell before row 13, column 60: 12 * 80 + 59
  // = 1019 cells, so offset 7 + 2038 = 2045. That byte is the character; the colour byte after it
  // is left as it was.
  win[7 + ((13 - 1) * 80 + 60 - 1) * 2] = '*';
  writeFile("UTIL2.TB", win);
  const std::vector<std::string> found = findings();
  // The tail that the four findings share; the name of the file goes between remedy and copy.
  const std::string remedy = "; draw it as the default art is (talvenik-picture --ans ";
  const std::string copy =
      " writes the default one as ANSI art to start from), or copy it from the default "
      "installation";
  // Three areas of UTIL1.TB are reported separately, and a stray cell is named by its place: the
  // '*' written above comes back as row 13, column 60.
  EXPECT_EQ((std::vector<std::string>{
                "fault: UTIL1.TB: rows 6-20, columns 1-60 do not hold the help box (framed in "
                "double lines), which the door copies from there when a player asks for help" +
                    remedy + "UTIL1.TB" + copy,
                "fault: UTIL1.TB: rows 14-17, columns 2-59 are not blank on blue (at row 14, "
                "column 2), but the door writes each side's own keys in the help box there" +
                    remedy + "UTIL1.TB" + copy,
                "fault: UTIL1.TB: row 18, columns 5-56 are not blank on blue (at row 18, column "
                "5), but the door writes the caller's name and time left there" +
                    remedy + "UTIL1.TB" + copy,
                "fault: UTIL2.TB: rows 13-15, columns 51-77 are not blank on blue (at row 13, "
                "column 60), but the door writes the time in big digits there" +
                    remedy + "UTIL2.TB" + copy,
            }),
            found);
}

TEST_F(CheckTest, WarningsForWhatTheDoorTakesButCallersWouldNotWant) {
  platform_->setEnvironment("TALVENIK_COM1", "");       // blank: no such port
  platform_->setEnvironment("TALVENIK_COM3", "stdio");  // only when the board starts the door
  // WCBASEID stays unset, which is what the third warning is about.
  platform_->setEnvironment("WCIRQID", "4");
  std::string scores = readFile("UTIL5.TB");
  // XOR with a nonzero value changes the byte whatever it held, so the slot is spoilt for any
  // shipped contents, while the file keeps its length.
  scores[75] ^= 0x55;  // the second slot of the table of all boards
  writeFile("UTIL5.TB", scores);
  std::string picture = readFile("FIG1.PUZ");
  // 1600 bytes are 800 cells, the top ten rows of 80 columns. The loop steps by a whole cell: i is
  // the character, i + 1 its colour.
  for (size_t i = 7; i < 7 + 1600; i += 2) {  // two rows of tiles of one colour
    picture[i] = ' ';
    picture[i + 1] = 0x10;
  }
  writeFile("FIG1.PUZ", picture);
  const std::vector<std::string> found = findings();
  // Five things were changed but three are warned about: the blank port and the stdio port must
  // pass without a word.
  ASSERT_EQ(3u, found.size());
  // 120 is the number of pairs among 16 tiles, 16 * 15 / 2: the two rows made alike match one
  // another, and the rest of the picture adds no pair.
  EXPECT_TRUE(found[0].starts_with("warning: FIG1.PUZ: 120 pairs of tiles look nearly alike"))
      << found[0];
  EXPECT_TRUE(
      found[1].starts_with("warning: UTIL5.TB: 1 slots of the table of all boards and 0 "
                           "of this board's do not read with this score key"))
      << found[1];
  EXPECT_TRUE(found[2].starts_with("warning: WCIRQID: is set without the other;")) << found[2];
}

// Lays a DeniedFileSystem over a sound installation to show that the check tries what the door
// will do when it publishes, and names the right that is lacking. Nothing on disk is changed to
// deny it, so the test also works as root.
TEST_F(CheckTest, WhatPublishingWritesIsTriedAsThisProcess) {
  const std::string dir = dir_.string() + "/";
  fs::create_directory(dir_ / "node1");
  struct Case {
    const char* what;
    std::function<void(CheckTest&, DeniedFileSystem&)> deny;
    // A std::string, unlike in the table above, since the text is built with the scratch
    // directory's path at run time.
    std::string found;  // the one finding, whole
  };
  const std::string user = "the user the board starts the door as must be able to ";
  // Inside these lambdas the parameter fs is the DeniedFileSystem and hides the namespace alias of
  // the same name. They capture dir by reference, so it must outlive the table.
  const Case cases[] = {
      {"configuration unreadable",
       [&](CheckTest&, DeniedFileSystem& fs) { fs.unreadableFiles.insert(dir + "TALVENIK.CFG"); },
       "fault: TALVENIK.CFG: cannot be opened (permission denied); " + user + "read it"},
      {"installation directory takes no new file",
       [&](CheckTest&, DeniedFileSystem& fs) { fs.closedDirectories.insert(dir); },
       "fault: " + dir +
           ": the installation's directory takes no new file (permission denied): the door "
           "cannot publish the scores, and every game won is lost; " +
           user + "make files in it"},
      {"installation on a read-only file system",
       [&](CheckTest&, DeniedFileSystem& fs) {
         // Closes the same directory as the case before; bbs below it stays open, so the bulletins
         // can still be made and add no finding.
         fs.closedDirectories.insert(dir);
         // Swaps the answer for a write-protected device, which changes the reason in the finding
         // from "permission denied" to "the file system is read-only".
         fs.answer = {platform::FileCondition::kDevice, platform::DeviceError::kWriteProtected};
       },
       "fault: " + dir +
           ": the installation's directory takes no new file (the file system is read-only): "
           "the door cannot publish the scores, and every game won is lost; " +
           user + "make files in it"},
      {"score file read-only",
       [&](CheckTest&, DeniedFileSystem& fs) { fs.readOnlyFiles.insert(dir + "UTIL5.TB"); },
       "fault: UTIL5.TB: cannot be written (permission denied): every game won is lost; " + user +
           "write it"},
      {"lock file read-only",
       [&](CheckTest& t, DeniedFileSystem& fs) {
         // A fresh installation has no lock file, so one is made for the check to open for
         // writing. writeFile() is the scratch directory's and does not pass through the denying
         // file system.
         t.writeFile("UTIL5.LCK", "");
         fs.readOnlyFiles.insert(dir + "UTIL5.LCK");
       },
       "fault: UTIL5.LCK: cannot be opened for writing (permission denied): every game won is "
       "lost; " +
           user + "write it"},
      {"bulletin read-only",
       [&](CheckTest& t, DeniedFileSystem& fs) {
         t.writeFile("bbs/TALVENIK.TXT", "");
         fs.readOnlyFiles.insert(dir + "bbs/TALVENIK.TXT");
       },
       "fault: TALVENIK.CFG line 6: " + dir +
           "bbs/TALVENIK.TXT cannot be written (permission denied); " + user + "write it"},
      {"relative bulletin in a node directory that takes no new file",
       [&](CheckTest& t, DeniedFileSystem& fs) {
         auto lines = t.configLines();
         lines[4] = "TALVENIK.ANS";
         t.writeLines("TALVENIK.CFG", lines);
         fs.closedDirectories.insert(dir + "node1/");
       },
       "fault: TALVENIK.CFG line 5: " + dir +
           "node1/TALVENIK.ANS is missing and cannot be made (permission denied); " + user +
           "make files in its directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    install();
    // The order matters: install() makes a new platform, the case then fills the sets, and the
    // move gives the file system away, after which files is null.
    auto files = std::make_unique<DeniedFileSystem>();
    c.deny(*this, *files);
    platform_->setFileSystem(std::move(files));
    std::vector<std::string> found = findings(dir + "node1/");
    // The last case's relative path also brings the general warning about such paths; it is
    // dropped here so that the list can be compared with the one finding.
    std::erase_if(found,
                  [](const std::string& f) { return f.find("relative bulletin") != f.npos; });
    EXPECT_EQ(std::vector<std::string>{c.found}, found);
  }

  // A door publishing now holds the lock with deny read and write.
  install();
  writeFile("UTIL5.LCK", "");
  // Works on the platform's own file system, the same one the check uses, so the two meet over the
  // lock as two doors would.
  toolbox::FileLayer door(platform_->files());
  const int held = door.openFile(dir + "UTIL5.LCK", 2, 1);
  ASSERT_GE(held, 0);
  const std::vector<std::string> found = findings();
  // The lock must be held while findings() runs and is released before the assertions, so that a
  // failing one cannot leave it held.
  door.closeFile(held);
  ASSERT_EQ(1u, found.size());
  EXPECT_TRUE(found[0].starts_with("warning: UTIL5.LCK: a door holds it now")) << found[0];
}

TEST_F(CheckTest, ProgramSaysPermissionDeniedForADirectoryThisUserMayNotWrite) {
  // Root could write to the directory in spite of its mode, and the finding looked for below would
  // not appear.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  // Without owner write the directory takes no new file. For the same reason the output goes to
  // the system's temporary directory, not into dir_.
  fs::permissions(dir_, fs::perms::owner_write, fs::perm_options::remove);
  const std::string command = std::string(TALVENIK_CHECK) + " " + dir_.string() + " >" +
                              (fs::temp_directory_path() / "talvenik-check-out.txt").string();
  const int status = std::system(command.c_str());
  // Given back before the first assertion, so that the scratch directory can be cleaned up
  // whatever the outcome.
  fs::permissions(dir_, fs::perms::owner_write, fs::perm_options::add);
  // system() returns a wait status, not the exit code, so it has to be unpacked. A program ended
  // by a signal gives -1, which cannot be taken for an exit code.
  EXPECT_EQ(1, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  std::ifstream in(fs::temp_directory_path() / "talvenik-check-out.txt");
  const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove(fs::temp_directory_path() / "talvenik-check-out.txt");
  EXPECT_NE(std::string::npos,
            out.find(": the installation's directory takes no new file (permission denied)"))
      << out;
}

// A terminal device there but closed to the user: the host's open says so,
// and the check passes it on ("permission denied", not "no such device").
TEST_F(CheckTest, ProgramSaysPermissionDeniedForAPortThisUserMayNotOpen) {
  // Makes a pseudo-terminal so that a real terminal device exists on a host without serial ports.
  // O_NOCTTY keeps it from becoming this process's controlling terminal. The slave can be opened
  // only after grantpt and unlockpt, and the master stays open until the check has ended, because
  // the slave lasts no longer.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(0, ::grantpt(master));
  ASSERT_EQ(0, ::unlockpt(master));
  // ptsname() returns a static buffer that a later call may overwrite, so the name is copied at
  // once.
  const std::string device = ::ptsname(master);
  // Root is bound by no mode: the check then runs as nobody, who may read
  // the installation but not open the pty.
  std::string as;
  if (::geteuid() == 0) {
    as = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    // The user nobody must be able to list and enter the installation, otherwise the check would
    // stop at the directory and not reach the port.
    fs::permissions(dir_, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  } else {
    // Takes the device's rights from its owner too, since an ordinary user owns the slave it has
    // just made.
    fs::permissions(device, fs::perms::none);
  }
  const std::string out = (fs::temp_directory_path() / "talvenik-check-port.txt").string();
  // The shell sets the variable for this one command, and setpriv passes it on to the check. The
  // shell also opens the output file before the user is changed, so nobody needs no right to write
  // it.
  const std::string command = "TALVENIK_COM1=" + device + " " + as + TALVENIK_CHECK + " " +
                              dir_.string() + " >" + out + " 2>&1";
  const int status = std::system(command.c_str());
  ::close(master);
  std::ifstream in(out);
  const std::string found((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove(out);
  EXPECT_EQ(1, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  // Searched for rather than compared whole: as nobody, the check may report more, such as a
  // directory in which it cannot make files.
  EXPECT_NE(std::string::npos,
            found.find("fault: TALVENIK_COM1: " + device +
                       " does not open (permission denied); the user the board starts the door "
                       "as must be able to open it"))
      << found;
}

TEST_F(CheckTest, ProgramExitsWithOneOnAFault) {
  // Run in the installation, as a sysop does.
  auto run = [&] {
    // No directory is named, so the check takes the current one, which SetUp() made dir_. out.txt
    // lands there too and is overwritten by each run, so it must be read before the next.
    const std::string command = std::string(TALVENIK_CHECK) + " >out.txt";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  // Root gets this note ahead of the result, and it does not change the exit status: the sound
  // installation still gives 0.
  const std::string root =
      ::geteuid() != 0 ? ""
                       : "talvenik-check: running as root, which may write any file: the rights "
                         "that matter are those of the user the board starts the door as (run "
                         "the check as that user, with sudo -u)\n";
  EXPECT_EQ(0, run());
  EXPECT_EQ(root + "talvenik-check: " + dir_.string() + " is ready for callers\n",
            readFile("out.txt"));
  fs::remove(dir_ / "UTIL2.TB");
  EXPECT_EQ(1, run());
  // The closing line counts faults and warnings, and the "is ready for callers" line must be gone.
  EXPECT_EQ(root +
                "fault: UTIL2.TB: is missing; copy it from the default installation\n"
                "talvenik-check: 1 fault, 0 warnings\n",
            readFile("out.txt"));
}

}  // namespace
}  // namespace talvenik::tools

namespace talvenik::tools {
namespace {

// Takes the sysop's league file through three states: correct, with three bad lines added, and
// well formed but with a missing directory and no board marked send.
TEST_F(CheckTest, LeagueConfigurationLinesAreRefusedWithTheirNumbers) {
  fs::create_directory(dir_ / "out");
  fs::create_directory(dir_ / "in");
  const std::string good = "league PUZ\naddress 2:5020/100\noutbound " + (dir_ / "out").string() +
                           "\ninbound " + (dir_ / "in").string() + "\nboard 2:5020/200 send\n";
  writeFile("LEAGUE.CFG", good);
  EXPECT_EQ(std::vector<std::string>{}, findings());

  writeFile("LEAGUE.CFG", good + "board 2:5020/200\nboard 2:5020\nhub 1:2/3\n");
  EXPECT_EQ((std::vector<std::string>{
                "fault: LEAGUE.CFG line 6: board 2:5020/200 is given twice; see the league in "
                "the sysop's guide",
                "fault: LEAGUE.CFG line 7: board needs an FTN address, "
                "zone:net/node[.point][@domain]; see the league in the sysop's guide",
                "fault: LEAGUE.CFG line 8: unknown setting hub (league, address, outbound, "
                "inbound or board); see the league in the sysop's guide"}),
            findings());

  // Works because the directory is empty. The file written next still names it, while its board
  // line drops send, which gives one fault and one warning.
  fs::remove(dir_ / "in");
  writeFile("LEAGUE.CFG", "league PUZ\naddress 2:5020/100\noutbound " + (dir_ / "out").string() +
                              "\ninbound " + (dir_ / "in").string() + "\nboard 2:5020/200\n");
  EXPECT_EQ((std::vector<std::string>{
                "fault: LEAGUE.CFG inbound: " + (dir_ / "in").string() +
                    " is not a directory; give the mailer's directory as binkd.cfg names it",
                "warning: LEAGUE.CFG: no board is marked send: this board's times stay here; add "
                "send after the hub's address (or every board's, in a small league)"}),
            findings());
}

}  // namespace
}  // namespace talvenik::tools
