/*
 * Decides from the arguments and the files present whether there is a text to give instead of
 * running the door. Both functions return nullopt when the door may go on, and otherwise the whole
 * text, ending in a newline. Neither prints nor exits; that is left to the caller.
 */
#include "session/command_line.h"

#include <filesystem>

#include "session/door_run.h"
#include "installation/installation.h"
#include "installation/installation_files.h"

namespace talvenik::session {

namespace {

constexpr char kRelease[] = TALVENIK_VERSION;  // set once, in the build

constexpr char kUsage[] =
    "Usage: talvenik [--help | --version]\n"
    "\n"
    "Talvenik Box, a sliding picture puzzle door for bulletin-board systems.\n"
    "A board starts it for one caller after writing DOOR.SYS (or DOOR32.SYS)\n"
    "into the current directory; the door reads TALVENIK.CFG and its other\n"
    "files from the directory it was started from (the directory of the\n"
    "program, or of the link to it), and needs no options.\n"
    "See talvenik(6) and the sysop's guide.\n";

}  // namespace

std::optional<std::string> commandLineAnswer(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    // Plain words and a lone "-" are passed over. The first other argument decides: "x -V --help"
    // gives the version, "-x --help" the complaint about -x.
    if (argument.size() < 2 || argument[0] != '-') continue;
    if (argument == "--help" || argument == "-h" || argument == "-?") return kUsage;
    if (argument == "--version" || argument == "-V") {
      return std::string("talvenik ") + kRelease + "\n";
    }
    return "talvenik: there is no option " + argument + "\n\n" + kUsage;
  }
  return std::nullopt;
}

std::optional<std::string> notAnInstallation(Door& door) {
  const std::string programDir = installation::programDirOf(door.platform.programPath());
  // The name is joined on without a separator, so programDir has to be empty or end in one.
  if (door.files.fileExists(programDir + installation::kConfigurationFile)) return std::nullopt;
  // One drop file of any listed format is enough to go on, even with no configuration.
  for (const DropFileFormat& format : dropFileFormats()) {
    if (door.files.fileExists(format.name)) return std::nullopt;
  }
  const std::string where = programDir.empty()
                                ? "the current directory"
                                : std::filesystem::path(programDir).lexically_normal().string();
  return "talvenik: " + where +
         " holds no TALVENIK.CFG and the current directory no DOOR.SYS: this is not a door "
         "installation, and nothing was written.\n"
         "A board starts the door from an installation after writing DOOR.SYS; "
         "see talvenik --help.\n";
}

}  // namespace talvenik::session
