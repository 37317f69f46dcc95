/*
 * Runs one pass over a door installation and turns what it finds wrong into findings for the
 * sysop. checkInstallation builds a Checker, whose run() takes the steps in a fixed order; they
 * share one file layer and one private screen, and append to a single list through add(). A step
 * that cannot go on returns early, and the next still runs, because no step uses another's result.
 * The file layer reports failure as state, so fileFailed() and lastFileError() are asked straight
 * after the call they concern, before another file call. Helpers that return an optional code give
 * nothing on success, so a value means failure.
 */
#include "tools/installation_check.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>

#include "display/direct_video.h"
#include "display/screen_image.h"
#include "installation/installation.h"
#include "installation/installation_files.h"
#include "installation/installed_pictures.h"
#include "installation/score_bulletins.h"
#include "installation/score_lock.h"
#include "league/league_config.h"
#include "platform/line_name.h"
#include "platform/platform_wrapper.h"
#include "puzzle/picture_name.h"
#include "puzzle/protocol_constants.h"
#include "puzzle/score_file.h"
#include "serial/port_opening.h"
#include "toolbox/file_layer.h"
#include "toolbox/leading_number.h"
#include "toolbox/text.h"
#include "tools/picture.h"
#include "tools/screen_layout.h"

namespace talvenik::tools {

namespace {

using Kind = Finding::Kind;

// The platform as the check sees it: the same files, settings and lines,
// but a screen of its own, so that loading images never takes over the
// sysop's terminal.
class ScreenlessPlatform : public platform::PlatformWrapper {
 public:
  explicit ScreenlessPlatform(platform::Platform& host) : PlatformWrapper(host) {}
  platform::Console& console() override { return console_; }
  // The host's terminal is never to show this screen, so it learns no line.
  void setCallerLine(const std::optional<std::string>&) override {}

 private:
  class Screen : public platform::Console {
   public:
    platform::VideoMemory& video() override { return video_; }
    void present() override {}
    // Reports no key at once instead of waiting, so the sysop's keyboard is neither read nor able
    // to hold up the check.
    std::optional<platform::Key> readKey() override { return std::nullopt; }
    void setCursor(bool, int, int) override {}

   private:
    std::array<uint8_t, platform::kVideoBytes> bytes_{};
    // Given the address of bytes_, which therefore stays declared before it: members are
    // initialised in the order they are declared.
    platform::VideoMemory video_{bytes_.data()};
  };

  Screen console_;
};

const std::string kConfiguration = installation::kConfigurationFile;
const std::string kLeague = installation::kLeagueConfigFile;

constexpr const char* kCopyDefault = "copy it from the default installation";
constexpr const char* kBoardUser = "the user the board starts the door as must be able to write it";

// The board's name the default installation ships with.
constexpr const char* kDefaultBoardName = "Talvenik Test Board";

// What went wrong when the check wrote where the door writes, in the words
// of this host rather than the DOS code's text.
std::string plainWords(toolbox::FileErrorCode code) {
  switch (code) {
    case toolbox::kDirectoryFull:  // a directory that refuses a new file
    case toolbox::kAccessDenied:
      return "permission denied";
    case toolbox::kReadOnlyConflict:
      return "permission denied: the file is read-only";
    case toolbox::kWriteProtected:
      return "the file system is read-only";
    case toolbox::kDiskFull:
      return "the disk is full";
    case toolbox::kPathNotFound:
      return "its directory does not exist";
    case toolbox::kFileNotFound:
      return "it does not exist";
    case toolbox::kSharingConflict:
      return "a door holds it now";
    // A code without wording of its own here keeps the toolbox's text, so the finding still gives
    // a cause.
    default:
      return toolbox::errorText(code);
  }
}

// The directory part of a path, with its slash; empty for a bare name.
std::string directoryOf(const std::string& path) {
  // "/bbs/B1" gives "/bbs/" and "/B1" gives "/". A bare "B1" gives the empty string, which
  // takesNewFile treats as the current directory, so the result can be put before a file name as
  // it stands.
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// Holds the state of one check. run() moves the findings out, so an instance serves for a single
// run. Both directories are joined to file names by plain concatenation and must end in "/" or be
// empty.
class Checker {
 public:
  Checker(platform::Platform& host, const std::string& programDir, const std::string& nodeDir)
      : platform_(host),
        files_(platform_.files()),
        video_(platform_),
        dir_(programDir),
        nodeDir_(nodeDir) {}

  // The order of the calls is the order of the findings in the result.
  std::vector<Finding> run() {
    configuration();
    screenImages();
    pictures();
    templates();
    scores();
    publishing();
    lines();
    league();
    // A member is not moved by a plain return, so without std::move the whole list would be
    // copied.
    return std::move(findings_);
  }

 private:
  void add(Kind kind, std::string subject, std::string problem, std::string remedy) {
    // The order follows the fields of Finding. The last three are all strings, so a swapped pair
    // would still compile and only show in the text.
    findings_.push_back({kind, std::move(subject), std::move(problem), std::move(remedy)});
  }

  // LEAGUE.CFG, only where there is one: every wrong line, and the mailer's
  // directories as the league's import and export use them.
  void league() {
    // A board without the file is in no league, which is no finding.
    if (!league::hasLeagueConfig(files_, dir_)) return;
    const league::LeagueConfigRead read = league::readLeagueConfig(files_, dir_);
    // The problems are reported before the test for a usable configuration, so they reach the
    // sysop even when there is none. One with a line number above 0 names that line; any other
    // names the file alone.
    for (const league::LeagueConfigProblem& problem : read.problems) {
      add(Kind::kFault,
          problem.line > 0 ? kLeague + " line " + std::to_string(problem.line) : kLeague,
          problem.why, "see the league in the sysop's guide");
    }
    if (!read.config) return;
    platform::FileSystem& host = platform_.files();
    for (const auto& [setting, path] : {std::pair{"outbound", read.config->outbound},
                                        std::pair{"inbound", read.config->inbound}}) {
      const platform::FileStatus status = host.status(path);
      // One finding at most for each directory: whether it may be written is asked only once the
      // path is known to be a directory.
      if (!status.isDirectory) {
        add(Kind::kFault, kLeague + " " + setting, path + " is not a directory",
            "give the mailer's directory as binkd.cfg names it");
      } else if (status.readOnly) {
        add(Kind::kFault, kLeague + " " + setting, path + " may not be written",
            "let the door's user write there (the mailer's group)");
      }
    }
    // One board marked send is enough. With none marked, or an empty list, sends stays false and
    // the warning follows.
    bool sends = false;
    for (const league::LeagueBoard& board : read.config->boards) sends = sends || board.sendTo;
    if (!sends) {
      add(Kind::kWarning, kLeague, "no board is marked send: this board's times stay here",
          "add send after the hub's address (or every board's, in a small league)");
    }
  }

  void configuration() {
    installation::DoorConfig config;
    if (const auto fault = installation::readConfigurationFile(files_, dir_, &config)) {
      const int step = fault->step;
      const std::string text = toolbox::errorText(fault->code);
      if (step == 1 && fault->code != toolbox::kFileNotFound) {
        // There, but not for this user: writing it anew would not help.
        add(Kind::kFault, kConfiguration, "cannot be opened (" + plainWords(fault->code) + ")",
            "the user the board starts the door as must be able to read it");
      } else if (step == 1) {
        add(Kind::kFault, kConfiguration, "cannot be opened (" + text + ")",
            "write its eight lines, or " + std::string(kCopyDefault));
      } else if (step <= 9 && fault->code == toolbox::kInputPastEnd) {
        add(Kind::kFault, kConfiguration, "has no line " + std::to_string(step - 1),
            "the door reads eight lines: add the missing ones (empty lines are fine)");
      } else if (step <= 9 && fault->code == toolbox::kBufferTooSmall) {
        add(Kind::kFault, kConfiguration,
            "line " + std::to_string(step - 1) + " is longer than 80 bytes", "shorten it");
      } else {
        // What is left, such as a read error partway, keeps the fault's own tag beside the text,
        // as no line can be blamed with a plain remedy.
        add(Kind::kFault, kConfiguration, "cannot be read (" + fault->tag + ": " + text + ")",
            "make it a readable text file");
      }
      // Without a complete configuration there are no values to judge, so the play limit, board
      // name and bulletins are skipped.
      return;
    }
    playLimit();
    if (config.boardName == kDefaultBoardName) {
      add(Kind::kWarning, kConfiguration + " line 1",
          "\"" + config.boardName + "\" is the default installation's board name",
          "callers see it and the score tables carry it: put your board's name there");
    }
    // Collects line numbers, so that relative paths give one warning together rather than one
    // each.
    std::vector<int> relative;
    for (int i = 0; i < 3; ++i) {
      const std::string& path = config.bulletinFiles[i];
      if (!path.empty() && !path.starts_with("/")) relative.push_back(i + 5);
      bulletin(i + 5, path);
    }
    if (!relative.empty()) {
      std::string lines;
      // The separator goes before each number but the first: 5 and 7 become "5, 7", and the
      // subject then says "lines" instead of "line".
      for (const int line : relative) lines += (lines.empty() ? "" : ", ") + std::to_string(line);
      add(Kind::kWarning, kConfiguration + " line" + (relative.size() > 1 ? "s " : " ") + lines,
          "relative bulletin paths are found from the directory the board starts the door in (" +
              (nodeDir_.empty() ? std::string("here: the current one") : "here: " + nodeDir_) +
              "), so each node writes bulletins of its own",
          "give full paths, where the board shows the bulletins");
    }
  }

  // Whether text is a number of minutes as a sysop writes one: digits with
  // at most one point among them ("30", "7.5", ".5").
  static bool isMinutes(std::string_view text) {
    // Counting digits as well as points is what turns down "." and the empty string, which hold no
    // wrong character.
    int digits = 0, points = 0;
    for (const char c : text) {
      if (c >= '0' && c <= '9') {
        ++digits;
      } else if (c != '.' || ++points > 1) {
        return false;
      }
    }
    // "7.5" ends with two digits and one point and passes. "1.2.3" has already failed at its
    // second point, and "-5" or "30 min" at the first character that is neither digit nor point.
    return digits > 0;
  }

  // Line 4, which the door reads as far as it is a number: anything else
  // there is taken as 0, the caller's own time, whatever the sysop meant.
  void playLimit() {
    const int handle =
        files_.openFile(dir_ + kConfiguration, toolbox::kReadAccess, toolbox::kDenyNone);
    // Gives no finding: configuration() has just read this file and is where trouble in opening it
    // is reported.
    if (files_.fileFailed()) return;
    std::string line;
    // Each pass overwrites line, so four reads leave the fourth line in it. A failed read ends the
    // loop early.
    for (int i = 0; i < 4 && !files_.fileFailed(); ++i) line = files_.readLine(handle, 80);
    files_.closeFile(handle);
    line = toolbox::trimBlanks(line);
    // Blanks at the ends are trimmed first, so a line of blanks counts as empty, which is a valid
    // setting.
    if (line.empty() || isMinutes(line)) return;
    // The text tells the sysop what the door would make of the line: a leading number of 0 gets
    // the wording about the caller's own time, any other value the second wording.
    add(Kind::kFault, kConfiguration + " line 4",
        "\"" + line + "\" is not a number of minutes (the door would read it as " +
            (toolbox::leadingNumber(line) == 0 ? std::string("0, the caller's own time left")
                                               : "its leading number") +
            ")",
        "give the longest game in minutes, such as 30 or 7.5, or 0 or nothing for the caller's "
        "own time left");
  }

  // A file of the check's own name made in directory (ending in "/", or
  // empty for the current one) and removed again: whether a door may make
  // files there. The code of the step that failed, or nothing.
  std::optional<toolbox::FileErrorCode> takesNewFile(const std::string& directory) {
    std::string name;
    // A random start keeps two checks running at once from trying the same names; the loop then
    // counts up until a name is free, so no file already there is created over or deleted.
    uint32_t salt = platform_.entropy();
    do {
      // The fixed part is 16 characters and the salt 8 hex digits, so with the closing null 25 of
      // the 40 bytes are used.
      char own[40];
      std::snprintf(own, sizeof own, ".talvenik-check-%08x", static_cast<unsigned>(salt++));
      name = directory + own;
    } while (files_.fileExists(name));
    files_.createFile(name);
    // The code is fetched before any other file call, and there is nothing to remove when the file
    // was not made.
    if (files_.fileFailed()) return files_.lastFileError();
    files_.deleteFile(name);
    return std::nullopt;
  }

  // The code when path, which exists, cannot be opened for writing
  // (nothing is written: opening changes nothing).
  std::optional<toolbox::FileErrorCode> writable(const std::string& path, int access) {
    // The caller picks the access to match the door's use of the file, and makes sure first that
    // the file exists.
    const int handle = files_.openFile(path, access, toolbox::kDenyNone);
    if (files_.fileFailed()) return files_.lastFileError();
    files_.closeFile(handle);
    return std::nullopt;
  }

  void bulletin(int line, const std::string& path) {
    const std::string subject = kConfiguration + " line " + std::to_string(line);
    if (path.empty()) {
      add(Kind::kFault, subject, "names no bulletin file",
          "give the path where the board shows this score bulletin");
      return;
    }
    // Where the door, started in the node's directory, finds it.
    const std::string where = path.starts_with("/") ? path : nodeDir_ + path;
    // A missing bulletin is no fault in itself. It becomes one only when its directory takes no
    // new file. With nodeDir_ "/node1/" a path "B1" is looked for as "/node1/B1".
    if (files_.fileExists(where)) {
      if (const auto code = writable(where, toolbox::kWriteAccess)) {
        add(Kind::kFault, subject, where + " cannot be written (" + plainWords(*code) + ")",
            kBoardUser);
      }
    } else if (const auto code = takesNewFile(directoryOf(where))) {
      add(Kind::kFault, subject,
          where + " is missing and cannot be made (" + plainWords(*code) + ")",
          "the user the board starts the door as must be able to make files in its directory");
    }
  }

  // The header's length of data, or nothing when the file cannot give one.
  std::optional<int> imageLength(const std::string& path) {
    const int handle = files_.openFile(path, toolbox::kReadAccess, toolbox::kDenyNone);
    if (files_.fileFailed()) return std::nullopt;
    // The size of the string is the size of the block asked for, so only the header is read and
    // not the screen data.
    std::string header(display::kImageHeaderBytes, '\0');
    files_.readBlock(handle, header);
    // Kept before closing, since closeFile is a file call too and the answer must be about the
    // read.
    const bool read = !files_.fileFailed();
    files_.closeFile(handle);
    if (!read) return std::nullopt;
    return display::decodeScreenImage(header).length;
  }

  // Loads the image as the door does; true when it is a whole screen.
  bool screenImage(const std::string& name, display::ScreenImage* image) {
    using enum display::ScreenImageFault;
    // video_ belongs to the private screen, so the door's own loading code can run in full without
    // touching the terminal.
    const int code = display::loadScreenImage(video_, files_, dir_ + name, *image);
    if (code == toolbox::kFileNotFound) {
      add(Kind::kFault, name, "is missing", kCopyDefault);
    } else if (code == display::kBadImageSignature) {
      add(Kind::kFault, name, "is " + std::string(display::screenImageFaultText(kNotAnImage)),
          "draw it again, or " + std::string(kCopyDefault));
    } else if (code == toolbox::kInputPastEnd) {
      add(Kind::kFault, name, "is " + std::string(display::screenImageFaultText(kCutShort)),
          "it is cut short: " + std::string(kCopyDefault));
    } else if (code != 0) {
      add(Kind::kFault, name, "cannot be read (" + toolbox::errorText(code) + ")",
          "make it a readable file");
    } else if (const std::optional<int> length = imageLength(dir_ + name); length != 4000) {
      // An empty optional also differs from 4000, so a header that could not be read lands here
      // and is told as 0 bytes.
      add(Kind::kFault, name,
          "holds " + std::to_string(length.value_or(0)) + " bytes of screen, not 4000",
          "the rest of the screen would show what was there before: draw the whole screen");
    } else {
      // Reached only when the image loaded without a code and its header gives exactly 4000 bytes;
      // callers rely on this before they look at its contents.
      return true;
    }
    return false;
  }

  void screenImages() {
    // One buffer serves every file. After a failed load its contents do not stand for the current
    // file, which is why the loop moves on before the layout is compared.
    display::ScreenImage image;
    for (const installation::ScreenFile& screen : installation::kScreenFiles) {
      const std::string name = screen.name;
      if (!screenImage(name, &image)) continue;
      for (const std::string& problem : screenLayoutProblems(name, image)) {
        add(Kind::kFault, name, problem,
            "draw it as the default art is (talvenik-picture --ans " + std::string(name) +
                " writes the default one as ANSI art to start from), or " + kCopyDefault);
      }
    }
  }

  void pictures() {
    // Files the pattern finds but the door never offers.
    for (const std::string& padded : files_.listFiles(dir_ + installation::kPicturePattern, 1000)) {
      // The listed names carry padding, which has to go before the name is judged or shown.
      const std::string name = toolbox::trimBlanks(padded);
      if (const std::string problem = puzzle::pictureNameProblem(name); !problem.empty()) {
        add(Kind::kFault, name, "the door never offers this picture: the name " + problem,
            puzzle::kPictureNameHint);
      }
    }
    // A separate list from the one above: it holds what the door offers. Files with unsuitable
    // names can match the pattern and still leave this empty, giving both kinds of finding.
    const std::vector<std::string> names = installation::installedPictures(files_, dir_);
    if (names.empty()) {
      add(Kind::kFault, installation::kPicturePattern, "there is no picture",
          "copy the default pictures, or make some with talvenik-picture");
      return;
    }
    for (const std::string& name : names) {
      display::ScreenImage image;
      if (!screenImage(name, &image)) continue;
      Cells cells;
      // Takes as many bytes from the start of the image as Cells holds. A picture that is not
      // whole has been skipped by then.
      std::copy_n(image.bytes.begin(), cells.size(), cells.begin());
      const std::vector<std::pair<int, int>> alike = nearlyAlikeTiles(cells);
      // A picture gets one warning however many pairs there are: the count, with the first pair as
      // an example. alike[0] exists because the list is not empty.
      if (!alike.empty()) {
        add(Kind::kWarning, name,
            std::to_string(alike.size()) + " pairs of tiles look nearly alike (tiles " +
                std::to_string(alike[0].first) + " and " + std::to_string(alike[0].second) +
                ", ...)",
            "a caller cannot tell where they go: choose a picture with detail all over it");
      }
    }
  }

  void templates() {
    for (const char* name : installation::kBulletinTemplates) {
      std::vector<std::string> lines;
      const auto fault = installation::readTemplate(files_, dir_, name, &lines);
      if (!fault) continue;
      if (fault->line == 0) {
        add(Kind::kFault, name, "cannot be opened (" + toolbox::errorText(fault->code) + ")",
            kCopyDefault);
      } else if (fault->code == toolbox::kInputPastEnd) {
        add(Kind::kFault, name,
            "has " + std::to_string(fault->line - 1) + " lines, not " +
                std::to_string(installation::kTemplateLines),
            "the door reads " + std::to_string(installation::kTemplateLines) +
                " lines of the template: add the missing ones");
      } else if (fault->code == toolbox::kBufferTooSmall) {
        add(Kind::kFault, name,
            "line " + std::to_string(fault->line) + " is " +
                std::to_string(installation::kTemplateLineLimit) + " bytes or longer",
            "shorten it");
      } else {
        add(Kind::kFault, name, "cannot be read (" + toolbox::errorText(fault->code) + ")",
            kCopyDefault);
      }
    }
  }

  void scores() {
    const puzzle::ProtocolConstants protocol =
        puzzle::ProtocolConstants::fromEnvironment(platform_);
    if (const std::string bad = protocol.invalidSetting(); !bad.empty()) {
      add(Kind::kFault, bad, "is longer than 44 characters", "the door refuses it: shorten it");
      // The settings include the key the score records are read with, so the file is not judged
      // with settings the door refuses.
      return;
    }
    std::string bytes;
    if (const auto fault = installation::readScoreFileBytes(
            files_, dir_, installation::ScoreFileReading::kWhole, &bytes)) {
      // Step 2 is the reading; input that ends there means too few bytes. Other failures show
      // their error text.
      const bool shortFile = fault->step == 2 && fault->code == toolbox::kInputPastEnd;
      add(Kind::kFault, installation::kScoreFile,
          shortFile ? "is shorter than 1040 bytes"
                    : "cannot be read (" + toolbox::errorText(fault->code) + ")",
          "copy the fresh score file of the default installation (its tables are empty)");
      return;
    }
    // Both tables have ten slots, and only records that read with the key are counted. With 7 and
    // 10 the warning says 3 and 0. The differences are unsigned, so neither count may exceed 10.
    const size_t board = puzzle::scoreFileRecords(bytes, protocol.scoreKey).size();
    const size_t local = puzzle::scoreFileLocalRecords(bytes, protocol.scoreKey).size();
    if (board < 10 || local < 10) {
      add(Kind::kWarning, installation::kScoreFile,
          std::to_string(10 - board) + " slots of the table of all boards and " +
              std::to_string(10 - local) + " of this board's do not read with this score key",
          "they show as open slots; a file written with another TALVENIK_SCORE_KEY needs that key");
    }
  }

  // What publishing a game's scores writes, tried as this process: a
  // temporary file in the installation (the score file is replaced through
  // one), the score file and the lock file opened for writing.
  void publishing() {
    const std::string shown = dir_.empty() ? "the current directory" : dir_;
    // No return follows: the score and lock files can fail for reasons of their own, and the sysop
    // should see them all in one run.
    if (const auto code = takesNewFile(dir_)) {
      add(Kind::kFault, shown,
          "the installation's directory takes no new file (" + plainWords(*code) +
              "): the door cannot publish the scores, and every game won is lost",
          "the user the board starts the door as must be able to make files in it");
    }
    const std::string scoreFile = dir_ + installation::kScoreFile;
    // A missing score file is passed over here, since scores() reports it when it reads the
    // tables.
    if (files_.fileExists(scoreFile)) {
      if (const auto code = writable(scoreFile, toolbox::kWriteAccess)) {
        add(Kind::kFault, installation::kScoreFile,
            "cannot be written (" + plainWords(*code) + "): every game won is lost", kBoardUser);
      }
    }
    // A missing lock file is made by the first door that publishes; a link
    // at its name is refused, never followed.
    const std::string lock = dir_ + installation::kScoreLockFile;
    // Asked before the lock is opened, because opening would follow the link and test the file it
    // leads to.
    if (platform_.files().status(lock).isSymlink) {
      add(Kind::kFault, installation::kScoreLockFile,
          "is a symbolic link, which the door refuses to lock through: every game won is lost",
          "remove the link (the first door that publishes makes the lock file)");
      return;
    }
    if (!files_.fileExists(lock)) return;
    if (const auto code = writable(lock, toolbox::kReadWriteAccess)) {
      // A held lock passes by itself, so it is a warning; other codes mean publishing would fail
      // each time. This is why writable() returns the code and not just a yes or no.
      if (*code == installation::kScoreLockHeld) {
        add(Kind::kWarning, installation::kScoreLockFile, "a door holds it now, publishing scores",
            "nothing to do: it is let go when the door has written them (run the check again)");
      } else {
        add(Kind::kFault, installation::kScoreLockFile,
            "cannot be opened for writing (" + plainWords(*code) + "): every game won is lost",
            kBoardUser);
      }
    }
  }

  // Opens the line and closes it again; a finding when it does not open.
  void probe(const std::string& subject, const std::string& lineName) {
    // Lines that exist only once the board starts the door, and
    // connections the check should not make.
    const std::optional<platform::LineName> name = platform::parseLineName(lineName);
    // A name that does not parse is not skipped: it goes on to openLine, whose error then words
    // the finding.
    if (name && platform::existsOnlyInASession(name->kind)) return;
    platform::LineOpenError error = platform::LineOpenError::kNone;
    // The opened line is kept nowhere. It is a temporary that goes at the end of the condition,
    // which frees the device for the door.
    if (platform_.openLine(lineName, &error)) return;
    switch (error) {
      case platform::LineOpenError::kBadSpec:
        add(Kind::kFault, subject, "\"" + lineName + "\" names no kind of line",
            "give a device path, stdio, fd:N or tcp:HOST:PORT, with telnet: before any of them");
        break;
      case platform::LineOpenError::kInUse:
        add(Kind::kWarning, subject, lineName + " is in use by another program",
            "a node on it now is fine; otherwise free the device for the door");
        break;
      case platform::LineOpenError::kNotALine:
        add(Kind::kFault, subject, lineName + " is not a terminal device",
            "name the device the board's callers come in on");
        break;
      case platform::LineOpenError::kPermissionDenied:
        add(Kind::kFault, subject, lineName + " does not open (permission denied)",
            "the user the board starts the door as must be able to open it (for a serial "
            "port, usually as a member of the group dialout)");
        break;
      // Any error not named above is worded as a missing device.
      default:
        add(Kind::kFault, subject, lineName + " does not open (no such device)",
            "name the device the board's callers come in on, or set it blank for no port");
        break;
    }
  }

  void lines() {
    for (int port = 0; port <= 4; ++port) {
      const std::string name = "TALVENIK_COM" + std::to_string(port);
      const std::optional<std::string> value = platform_.environment(name);
      // A setting that is unset or only blanks means no port, so there is nothing to open.
      if (!value || toolbox::trimBlanks(*value).empty()) continue;
      probe(name, *value);
    }
    const std::string base = toolbox::trimBlanks(platform_.environment("WCBASEID").value_or(""));
    const std::string irq = toolbox::trimBlanks(platform_.environment("WCIRQID").value_or(""));
    // True when exactly one of the two is set; the subject is then the one that has a value.
    if (base.empty() != irq.empty()) {
      add(Kind::kWarning, base.empty() ? "WCIRQID" : "WCBASEID", "is set without the other",
          "the door uses the port of DOOR.SYS; set both, or neither");
    } else if (!base.empty()) {
      const int address = installation::baseFromSetting(base);
      const std::optional<std::string> device = serial::deviceAtBase(platform_, address);
      // The IRQ is judged before the device, so when both are wrong the IRQ is reported first and
      // the base on the next run.
      if (serial::interruptVectorFor(installation::irqFromSetting(irq)) == 0) {
        add(Kind::kFault, "WCIRQID", "\"" + irq + "\" is no IRQ line of 1 to 7 or 10 to 15",
            "give the board's IRQ setting");
      } else if (!device) {
        char setting[32];
        // The name carries the base in capital hex without a prefix: 0x3F8 gives
        // TALVENIK_PORT_3F8. At most 14 characters, 8 digits and the null are written, which fits
        // the 32 bytes.
        std::snprintf(setting, sizeof setting, "TALVENIK_PORT_%X", static_cast<unsigned>(address));
        add(Kind::kFault, "WCBASEID", "no line is named for base " + base,
            std::string("set ") + setting + " to the device of that port");
      } else {
        probe("WCBASEID", *device);
      }
    }
  }

  // Must stay the first member: files_ and video_ are constructed from it, and members are
  // initialised in declaration order whatever the constructor's list says.
  ScreenlessPlatform platform_;
  toolbox::FileLayer files_;
  display::DirectVideo video_;
  std::string dir_;
  std::string nodeDir_;
  std::vector<Finding> findings_;
};

}  // namespace

std::string findingLine(const Finding& finding) {
  // The three texts are joined as they are, so a problem or remedy is written without a full stop
  // at its end.
  return std::string(finding.kind == Kind::kFault ? "fault: " : "warning: ") + finding.subject +
         ": " + finding.problem + "; " + finding.remedy;
}

std::vector<Finding> checkInstallation(platform::Platform& platform, const std::string& programDir,
                                       const std::string& nodeDir) {
  // The directories go in front of file names unchanged: "/bbs/" leads to "/bbs/UTIL5.TB", while
  // "/bbs" would lead to "/bbsUTIL5.TB". The Checker lives only for this expression, and the
  // findings are moved out of it first.
  return Checker(platform, programDir, nodeDir).run();
}

}  // namespace talvenik::tools
