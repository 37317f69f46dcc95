/*
 * Runs the file layer against real files in a directory and checks what it returns, what it leaves
 * on disk and which code lastFileError then gives. The tests plant files with writeFile or
 * std::filesystem, call files_, and look at the result with readFile or std::filesystem, so the
 * layer is not judged by its own reading. Between files_ and the disk stands faulty_, which counts
 * the calls that reach it and fails the one a test picks. A later call can replace the code, so
 * the tests read lastFileError straight after the call they mean.
 */
#include "toolbox/file_layer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/faulty_file_system.h"
#include "platform/file_system_posix.h"
#include "platform/scratch_directory.h"
#include "toolbox/file_layer_fixture.h"

namespace talvenik::toolbox {
namespace {

using platform::DeviceError;
using platform::FaultyFileSystem;
using platform::FileCondition;
using platform::FileError;
namespace fs = std::filesystem;

TEST(FileErrorTextTest, MessagesOfTheCodes) {
  // 128 + 53 is 181: a code with the high bit set must not be cut down to 53 and read as "File not
  // found".
  const std::pair<int, const char*> cases[] = {
      {53, "File not found"},     {52, "Bad file number"},
      {62, "Input past end"},     {64, "Bad filename"},
      {75, "Access denied"},      {86, "Sharing conflict"},
      {87, "Read-only conflict"}, {100, "Insufficient number of elements"},
      {7, "Out of memory"},       {0, "Undefined error"},
      {127, "Undefined error"},   {-1, "Undefined error"},
      {300, "Undefined error"},   {128 + 53, "Undefined error"},
      {54, "Bad file mode"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(text, errorText(code)) << code;
}

TEST(FileErrorTextTest, CodesOfConditionsAndDeviceErrors) {
  // Condition numbers 0 to 33 and one beyond.
  const FileErrorCode conditionCodes[] = {0,   127, 53,  76, 78, 75, 52, 127, 127, 127, 127, 127,
                                          127, 127, 127, 77, 75, 74, 53, 64,  58,  61,  67,  62,
                                          80,  81,  82,  83, 84, 73, 85, 86,  87,  127, 127};
  // The bound 35 is the length of conditionCodes; a new condition needs a new entry and a higher
  // bound together, or the loop misses it or runs past the array.
  for (int c = 0; c < 35; ++c) {
    // The index is the enumerator's number, so reordering FileCondition breaks the table:
    // condition 2 must give 53 and condition 32 must give 87. Conditions without a code of their
    // own give 127, which errorText calls "Undefined error".
    EXPECT_EQ(conditionCodes[c], codeForError({static_cast<FileCondition>(c)}))
        << "condition " << c;
  }
  const FileErrorCode deviceCodes[] = {70, 68, 71, 57, 57, 57, 57, 72, 57, 27, 25, 57, 57, 127};
  for (int d = 0; d < 14; ++d) {
    // With kDevice as the condition the device error picks the code: 0 gives 70, 10 gives 25, and
    // several share 57.
    EXPECT_EQ(deviceCodes[d], codeForError({FileCondition::kDevice, static_cast<DeviceError>(d)}))
        << "device error " << d;
  }
}

TEST_F(FileLayerTest, NameLimitIsTheFilesOwnNameNotItsDirectories) {
  // The directories alone come to more than 120 characters, well past 64, so the open below
  // succeeds only if the limit is applied to the last part of the path.
  const std::string deep = path(std::string(60, 'd')) + "/" + std::string(60, 'e');
  std::filesystem::create_directories(deep);
  const std::string name = deep + "/" + std::string(64, 'n');
  // The stream is a temporary and closes at the end of this statement, so the file is written and
  // free before openFile asks for it.
  std::ofstream(name) << "x";
  const int handle = files_.openFile(name, 0, 4);
  EXPECT_EQ(0, files_.lastFileError());
  files_.closeFile(handle);
  // No file of this name exists, yet the code must be 64 and not 53: the length decides before the
  // lookup does.
  EXPECT_EQ(-1, files_.openFile(deep + "/" + std::string(65, 'n'), 0, 4));
  EXPECT_EQ(64, files_.lastFileError());
}

TEST_F(FileLayerTest, OpenRefusesBadArgumentsWithoutAskingTheSystem) {
  writeFile("A", "x");
  const std::string tooLong = std::string(65, 'x');
  // The NUL case gives its length, 3, because a string built from the bare literal would end at
  // the NUL and test the plain name "A" instead.
  const struct {
    std::string name;
    int access, sharing;
    FileErrorCode code;
  } cases[] = {
      {path("A"), 3, 4, 82},
      {path("A"), 0, 5, 82},
      {path("A"), -1, 4, 82},
      {path("A"), 0, -1, 82},
      {"", 0, 4, 64},
      {tooLong, 0, 4, 64},
      {std::string("A\0B", 3), 0, 4, 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " " << c.access << "/" << c.sharing);
    faulty_.failCall(0);
    EXPECT_EQ(-1, files_.openFile(c.name, c.access, c.sharing));
    EXPECT_EQ(c.code, files_.lastFileError());
    // No call reached the file system, so the refusal came from the arguments alone. This also
    // keeps 82 and 64 from depending on what is on the disk.
    EXPECT_EQ(0, faulty_.calls());
  }
}

TEST_F(FileLayerTest, OpenReportsWhatIsMissing) {
  fs::create_directory(path("Dir"));
  // A missing file gives 53, a missing directory on the way to it 76, and a directory in the
  // file's place 75.
  EXPECT_EQ(-1, files_.openFile(path("NONE.TXT"), 0, 4));
  EXPECT_EQ(53, files_.lastFileError());
  EXPECT_EQ(-1, files_.openFile(path("NODIR/A.TXT"), 0, 4));
  EXPECT_EQ(76, files_.lastFileError());
  EXPECT_EQ(-1, files_.openFile(path("Dir"), 0, 4));
  EXPECT_EQ(75, files_.lastFileError());
}

TEST_F(FileLayerTest, FindsNamesWithoutRegardToCase) {
  fs::create_directory(path("Pics"));
  writeFile("Pics/Fig1.puz", "picture");
  const int handle = files_.openFile(path("PICS/FIG1.PUZ"), 0, 4);
  // Handles 0 to 4 are the standard ones, so the first handle a file can get is 5.
  ASSERT_GE(handle, 5);
  EXPECT_EQ("picture", files_.readLine(handle, 80));
  files_.closeFile(handle);
  EXPECT_TRUE(files_.fileExists(path("pics/fig1.PUZ")));

  // Emptying and deleting work on the file that is there, not a new twin.
  files_.createFile(path("PICS/FIG1.PUZ"));
  EXPECT_EQ(0, files_.lastFileError());
  EXPECT_EQ("", readFile("Pics/Fig1.puz"));
  files_.deleteFile(path("pics/fig1.puz"));
  EXPECT_EQ(0, files_.lastFileError());
  // An empty directory proves two things: the delete found the file under yet another spelling,
  // and createFile had made no second file beside it.
  EXPECT_TRUE(fs::is_empty(path("Pics")));
}

// Of the names that differ only in case, a directory of the path goes
// through a directory and the file's own name is a file.
TEST_F(FileLayerTest, CaseVariantsOfTheRightKind) {
  // A file PICS and a directory Pics side by side need a host directory that tells case apart.
  writeFile("PICS", "not a directory");
  fs::create_directory(path("Pics"));
  writeFile("Pics/FIG1.PUZ", "picture");
  fs::create_directory(path("Pics/CFG"));
  writeFile("Pics/cfg", "config");

  // "pics" fits both PICS and Pics. A lookup that settled for the file PICS could not go on to
  // fig1.puz.
  int handle = files_.openFile(path("pics/fig1.puz"), 0, 4);
  EXPECT_EQ(0, files_.lastFileError());
  EXPECT_EQ("picture", files_.readLine(handle, 80));
  files_.closeFile(handle);
  // Here the choice is reversed: "Cfg" fits the directory CFG and the file cfg, and as the last
  // part of the path it must find the file.
  handle = files_.openFile(path("Pics/Cfg"), 0, 4);
  EXPECT_EQ(0, files_.lastFileError());
  EXPECT_EQ("config", files_.readLine(handle, 80));
  files_.closeFile(handle);
  // The directory part of a wildcard path is looked up by the same rule; the pattern applies to
  // the last part.
  EXPECT_EQ(1, files_.countFiles(path("pics/FIG*.PUZ")));
  EXPECT_EQ(0, files_.lastFileError());
}

// Each case is a file and what successive readLine calls return.
struct LineCase {
  const char* what;
  std::string bytes;
  // Counts the bytes looked at for one line, its CR included, not just the text returned.
  int maxLength;
  // The text of each call with the code that follows it; the calls share one handle, so each
  // starts where the one before stopped.
  std::vector<std::pair<std::string, FileErrorCode>> reads;
};

TEST_F(FileLayerTest, ReadLineCutsLines) {
  const std::string hundred(100, 'x');
  // With limit 3, "AB\r\nCD" is read as "AB\r": the CR ends the line, and the LF beyond the limit
  // is still passed over, so the next line is "CD" and not an empty one. The byte after a CR is
  // dropped whatever it is, so "AB\rXCD" loses its X. One end mark (0x1a) is cut from the end of a
  // line, so "A\x1a\x1a" keeps its first. Code 83 means the limit was filled without a line end:
  // 100 bytes at limit 80 give 80 with 83, then 20 with 0, because the end of the file closes a
  // line too.
  const LineCase cases[] = {
      {"CR LF", "AB\r\nCD", 80, {{"AB", 0}, {"CD", 0}, {"", 62}}},
      {"long line", hundred, 80, {{hundred.substr(0, 80), 83}, {hundred.substr(0, 20), 0}}},
      {"end mark", "AB\x1a\r\n", 80, {{"AB", 0}, {"", 62}}},
      {"end mark inside", "A\x1a\x1a\r\n\x1a\r\n", 80, {{"A\x1a", 0}, {"", 0}, {"", 62}}},
      {"bare LF", "AB\nCD\n\nE", 80, {{"AB", 0}, {"CD", 0}, {"", 0}, {"E", 0}, {"", 62}}},
      {"CR takes any byte", "AB\rXCD", 80, {{"AB", 0}, {"CD", 0}}},
      {"CR LF split by the limit", "AB\r\nCD", 3, {{"AB", 0}, {"CD", 0}, {"", 62}}},
      {"CR at the end", "AB\r", 80, {{"AB", 0}, {"", 62}}},
      {"empty lines", "\r\n\r\n", 80, {{"", 0}, {"", 0}, {"", 62}}},
      {"full read without end", "ABC", 3, {{"ABC", 83}, {"", 62}}},
      {"empty file", "", 80, {{"", 62}}},
      {"limit 0", "AB\r\n", 0, {{"", 83}}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile("LINES.TXT", c.bytes);
    const int handle = files_.openFile(path("LINES.TXT"), 0, 4);
    ASSERT_GE(handle, 0);
    for (const auto& [text, code] : c.reads) {
      EXPECT_EQ(text, files_.readLine(handle, c.maxLength));
      EXPECT_EQ(code, files_.lastFileError());
    }
    files_.closeFile(handle);
  }
}

TEST_F(FileLayerTest, ReadLineOnAFailingDisk) {
  writeFile("F", "AB\r\nCD");
  const int handle = files_.openFile(path("F"), 0, 4);
  // The read itself fails: nothing.
  faulty_.failCall(1, {FileCondition::kDevice, DeviceError::kReadFault});
  // The failed read must not move the position, since the next readLine still expects "AB" from
  // the start of the file.
  EXPECT_EQ("", files_.readLine(handle, 80));
  EXPECT_EQ(57, files_.lastFileError());
  // The move past the line end fails: the line already cut.
  faulty_.failCall(2, {FileCondition::kDevice, DeviceError::kSeekError});
  EXPECT_EQ("AB", files_.readLine(handle, 80));
  EXPECT_EQ(57, files_.lastFileError());
  // Closing goes through faulty_ as well, so the disk is healed first.
  faulty_.heal();
  files_.closeFile(handle);
}

TEST_F(FileLayerTest, ReadBlockKeepsWhatDidNotArrive) {
  writeFile("SCORES", std::string(700, 'a'));
  const int handle = files_.openFile(path("SCORES"), 0, 4);
  // The buffer's size is the number of bytes asked for. The file has 700 of the 1040, so the last
  // 340 blanks must survive and the code is 62.
  std::string buffer(1040, ' ');
  files_.readBlock(handle, buffer);
  EXPECT_EQ(62, files_.lastFileError());
  EXPECT_EQ(std::string(700, 'a') + std::string(340, ' '), buffer);
  std::string empty;
  // An empty buffer asks for nothing and gives 83, the same code as for an empty write.
  files_.readBlock(handle, empty);
  EXPECT_EQ(83, files_.lastFileError());
  files_.closeFile(handle);
}

TEST_F(FileLayerTest, WritesAndTheirFailures) {
  writeFile("OUT", "");
  const int handle = files_.openFile(path("OUT"), 2, 4);
  files_.writeBlock(handle, "");
  EXPECT_EQ(83, files_.lastFileError());
  files_.appendBlock(handle, "");
  EXPECT_EQ(83, files_.lastFileError());

  files_.writeBlock(handle, "hello");
  EXPECT_EQ(0, files_.lastFileError());
  // Back at 0, a plain write would overwrite "hello"; the append must still give "hello!".
  files_.seekFile(handle, 0);
  files_.appendBlock(handle, "!\r\n");  // at the end, wherever the position is
  EXPECT_EQ(0, files_.lastFileError());

  const std::pair<FileError, FileErrorCode> failures[] = {
      {{FileCondition::kShortWrite}, 61},
      {{FileCondition::kDevice, DeviceError::kWriteProtected}, 70},
      {{FileCondition::kDevice, DeviceError::kGeneralFailure}, 57},
  };
  // The failure is armed again before the append, as the count of calls starts anew with failCall.
  // The code must come through from both kinds of write.
  for (const auto& [error, code] : failures) {
    faulty_.failCall(1, error);
    files_.writeBlock(handle, "x");
    EXPECT_EQ(code, files_.lastFileError());
    faulty_.failCall(1, error);
    files_.appendBlock(handle, "x");
    EXPECT_EQ(code, files_.lastFileError());
  }
  files_.closeFile(handle);
  EXPECT_EQ(0, files_.lastFileError());
  // None of the six failed writes left its "x" in the file.
  EXPECT_EQ("hello!\r\n", readFile("OUT"));
}

TEST_F(FileLayerTest, StandardHandlesAreNeverTouched) {
  // -1 is what a failed open returns, so closing it unchecked gives 52 and leaves the system
  // alone, as do the standard handles.
  for (int handle : {-1, 0, 3, 4}) {
    faulty_.failCall(0);
    files_.closeFile(handle);
    EXPECT_EQ(52, files_.lastFileError()) << handle;
    EXPECT_EQ(0, faulty_.calls()) << handle;
  }
  files_.seekFile(0, 10);
  EXPECT_EQ(52, files_.lastFileError());
  EXPECT_EQ("", files_.readLine(0, 80));  // not the door's to read
  EXPECT_EQ(52, files_.lastFileError());
}

TEST_F(FileLayerTest, FileSizeLeavesThePositionAlone) {
  writeFile("F", "ABCDEFGH");
  const int handle = files_.openFile(path("F"), 0, 4);
  std::string two(2, ' ');
  files_.readBlock(handle, two);
  EXPECT_EQ(8, files_.fileSize(handle));
  EXPECT_EQ(0, files_.lastFileError());
  // The block read took "AB", so the position is 2. Had fileSize measured by seeking to the end
  // without coming back, this line would be empty.
  EXPECT_EQ("CDEFGH", files_.readLine(handle, 80));
  files_.seekFile(handle, 6);
  EXPECT_EQ("GH", files_.readLine(handle, 80));
  files_.closeFile(handle);
  // A closed handle is refused like one that was never opened, with -1 as the size because 0 is a
  // valid one.
  EXPECT_EQ(-1, files_.fileSize(handle));
  EXPECT_EQ(52, files_.lastFileError());
}

TEST_F(FileLayerTest, OpenOrCreateMakesAMissingFileAndKeepsAnExistingOne) {
  int handle = files_.openOrCreateFile(path("LOG"), 2, 4);
  ASSERT_FALSE(files_.fileFailed());
  files_.appendBlock(handle, "one\r\n");
  files_.closeFile(handle);
  handle = files_.openOrCreateFile(path("LOG"), 2, 4);
  // The reopened file must keep "one"; had the open emptied it, just "two" would remain.
  files_.appendBlock(handle, "two\r\n");
  files_.closeFile(handle);
  EXPECT_EQ("one\r\ntwo\r\n", readFile("LOG"));
  // A missing file is made, a missing directory is not.
  EXPECT_EQ(-1, files_.openOrCreateFile(path("NODIR/LOG"), 2, 4));
  EXPECT_EQ(76, files_.lastFileError());
}

TEST_F(FileLayerTest, CreateEmptiesAnExistingFile) {
  writeFile("F", "old");
  files_.createFile(path("F"));
  EXPECT_EQ(0, files_.lastFileError());
  EXPECT_EQ("", readFile("F"));
  files_.createFile(path("NEW"));
  EXPECT_TRUE(fs::exists(path("NEW")));
  files_.createFile(path("NODIR/NEW"));
  EXPECT_EQ(76, files_.lastFileError());
}

// A refused new name is the directory's permissions, not a full directory.
TEST_F(FileLayerTest, CreateRefinesAccessDenied) {
  fs::create_directory(path("D"));
  writeFile("F", "old");
  // What the host refused, told apart by what is there.
  const auto always = FaultyFileSystem::Persistence::kFromThenOn;
  // The refusal lasts, so however many calls createFile makes to find the cause, none gets
  // through. It must then stay with 75, for the missing name and the existing file alike.
  faulty_.failCall(1, {FileCondition::kAccessDenied}, always);
  files_.createFile(path("MISSING"));
  EXPECT_EQ(75, files_.lastFileError());
  files_.createFile(path("F"));
  EXPECT_EQ(75, files_.lastFileError());
  EXPECT_EQ("old", readFile("F"));
  faulty_.heal();
  files_.createFile(path("D"));
  EXPECT_EQ(75, files_.lastFileError());

  // Some processes, such as root's, are not held by permission bits. The test stands here rather
  // than at the top so that the checks above run for them too.
  if (!permissionsBind()) GTEST_SKIP() << "permissions do not bind this process";
  fs::permissions(path("F"), fs::perms::owner_read);
  files_.createFile(path("F"));
  // A read-only file is told apart from other refusals: 87, not 75.
  EXPECT_EQ(87, files_.lastFileError());
  EXPECT_EQ("old", readFile("F"));
  // Without write permission no name can be added to D; the execute bit stays so that names in it
  // can still be looked up.
  fs::permissions(path("D"), fs::perms::owner_read | fs::perms::owner_exec);
  files_.createFile(path("D/NEW"));
  EXPECT_EQ(75, files_.lastFileError());
}

TEST_F(FileLayerTest, AFileHeldByAnotherWriterIsNotEmptied) {
  writeFile("UTIL5.TB", "scores");
  // Works on real_ directly, so its calls are neither counted nor failed by faulty_, while both
  // layers meet at the same file.
  FileLayer other(*real_);  // another door
  const int held = other.openFile(path("UTIL5.TB"), 1, 2);
  ASSERT_GE(held, 0);
  files_.createFile(path("UTIL5.TB"));
  EXPECT_EQ(86, files_.lastFileError());
  EXPECT_EQ(-1, files_.openFile(path("UTIL5.TB"), 1, 2));
  EXPECT_EQ(86, files_.lastFileError());
  // Access 0 with sharing 4 gets in beside the writer, where a second open with access 1 and
  // sharing 2 was refused.
  const int reader = files_.openFile(path("UTIL5.TB"), 0, 4);
  EXPECT_GE(reader, 0);
  files_.closeFile(reader);
  other.closeFile(held);
  // Guards the order inside createFile: emptying the file before finding out that another holds it
  // would lose the scores despite the 86.
  EXPECT_EQ("scores", readFile("UTIL5.TB"));
}

TEST_F(FileLayerTest, DeleteFile) {
  writeFile("F", "x");
  files_.deleteFile(path("F"));
  EXPECT_EQ(0, files_.lastFileError());
  EXPECT_FALSE(fs::exists(path("F")));
  files_.deleteFile(path("F"));
  EXPECT_EQ(53, files_.lastFileError());
}

TEST_F(FileLayerTest, FileExistsLeavesTheLastErrorAlone) {
  fs::create_directory(path("FIG9.PUZ"));
  // Sets 53 on purpose. It must outlast the fileExists calls below, although the empty name and
  // the missing directory give 64 and 76 in countFiles.
  files_.openFile(path("NONE"), 0, 4);
  ASSERT_EQ(53, files_.lastFileError());
  EXPECT_FALSE(files_.fileExists(path("FIG9.PUZ")));  // a directory
  EXPECT_FALSE(files_.fileExists(path("FIG*.PUZ")));
  writeFile("fig1.puz", "");
  EXPECT_TRUE(files_.fileExists(path("FIG*.PUZ")));
  EXPECT_TRUE(files_.fileExists(path("fig1.puz")));
  EXPECT_FALSE(files_.fileExists(""));
  EXPECT_FALSE(files_.fileExists(path("NODIR/*.*")));
  EXPECT_EQ(53, files_.lastFileError());
}

TEST_F(FileLayerTest, FileExistsTakesNamesOfUpTo79Characters) {
  // Longer than the 64 characters openFile takes, so a file can exist here and still be refused
  // there.
  const std::string name79(79, 'n');
  writeFile(name79, "");
  EXPECT_TRUE(files_.fileExists(path(name79)));
  EXPECT_FALSE(files_.fileExists(path(name79 + "n")));
}

// One file in an empty directory, and whether the pattern finds it.
TEST_F(FileLayerTest, WildcardsMatchAsDosMatchesThem) {
  // Name and extension are matched apart. "*" has no extension and so misses "FIG1.PUZ", while
  // "*.*" also takes "README". In "FIG*X.PUZ" the star swallows the rest of the part and the X is
  // not compared. "?" may stand for nothing at the end of a part, as in "FIG?.PUZ" for "FIG.PUZ",
  // but in "F?G.PUZ" against "FG.PUZ" it takes the G and leaves none for the pattern's own G.
  const struct {
    const char* pattern;
    const char* name;
    bool found;
  } cases[] = {
      {"FIG*.PUZ", "FIG1.PUZ", true},
      {"FIG*.PUZ", "fig12.puz", true},
      {"FIG*.PUZ", "FIG.PUZ", true},
      {"FIG*.PUZ", "FIG1.PUZ.BAK", false},
      {"FIG*.PUZ", "FIG1.PUZZ", false},
      {"FIG*.PUZ", "XFIG1.PUZ", false},
      {"FIG*X.PUZ", "FIG1.PUZ", true},  // '*' ends the part
      {"FIG?.PUZ", "FIG.PUZ", true},    // '?' matches nothing at the end
      {"FIG?.PUZ", "FIG12.PUZ", false},
      {"F?G.PUZ", "FG.PUZ", false},
      {"FIG1.PU?", "FIG1.PU", true},
      {"FIG1.?", "FIG1", true},
      {"*", "README", true},
      {"*", "FIG1.PUZ", false},
      {"*.*", "README", true},
      {"*.*", "FIG1.PUZ", true},
      {"UTIL?.TB", "util5.tb", true},
      {"????????.???", "ABCDEFGH.IJK", true},
      {"?", "AB", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pattern << " " << c.name);
    // Files from earlier cases must go: a leftover "FIG1.PUZ" would satisfy later patterns that
    // should find nothing.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    writeFile(c.name, "");
    EXPECT_EQ(c.found, files_.fileExists(path(c.pattern)));
    EXPECT_EQ(c.found ? 1 : 0, files_.countFiles(path(c.pattern)));
    // Finding nothing is no error, so the code is 0 for the unmatched patterns too.
    EXPECT_EQ(0, files_.lastFileError());
  }
}

TEST_F(FileLayerTest, CountAndListFiles) {
  for (const char* name : {"FIG3.PUZ", "fig1.puz", "FIG2.PUZ", "FIGURE.TXT", "FIG12345.PUZ"}) {
    writeFile(name, "");
  }
  fs::create_directory(path("FIG9.PUZ"));
  // Four of the six entries count: "FIGURE.TXT" does not match, and "FIG9.PUZ" matches but is a
  // directory.
  EXPECT_EQ(4, files_.countFiles(path("FIG*.PUZ")));
  EXPECT_EQ(0, files_.lastFileError());
  // Names are padded with blanks to 12 characters, the length of an 8.3 name. They are sorted by
  // byte value before the limit cuts: "FIG12345" precedes "FIG2" because '1' is below '2', and
  // "fig1.puz" comes last because small letters follow capitals, so a limit of 3 drops it.
  EXPECT_EQ((std::vector<std::string>{"FIG12345.PUZ", "FIG2.PUZ    ", "FIG3.PUZ    "}),
            files_.listFiles(path("FIG*.PUZ"), 3));
  EXPECT_EQ(4u, files_.listFiles(path("FIG*.PUZ"), 10).size());
  EXPECT_EQ("fig1.puz    ", files_.listFiles(path("FIG*.PUZ"), 10).back());

  EXPECT_EQ(0, files_.countFiles(path("*.BAS")));
  EXPECT_FALSE(files_.fileFailed());
  EXPECT_TRUE(files_.listFiles(path("*.BAS"), 10).empty());
  EXPECT_FALSE(files_.fileFailed());
  // The count is 0 here as for an empty match above; lastFileError is what tells the two apart.
  EXPECT_EQ(0, files_.countFiles(path("NODIR/*.*")));
  EXPECT_EQ(76, files_.lastFileError());
  EXPECT_EQ(0, files_.countFiles(""));
  EXPECT_EQ(64, files_.lastFileError());
  faulty_.failCall(1, {FileCondition::kDevice, DeviceError::kReadFault});
  EXPECT_EQ(0, files_.countFiles(path("*.*")));
  EXPECT_EQ(57, files_.lastFileError());
}

}  // namespace
}  // namespace talvenik::toolbox
