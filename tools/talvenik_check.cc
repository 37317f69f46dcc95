// talvenik-check: run in an installation directory (or given one), finds
// everything the door would refuse before a caller meets it.
//
//   talvenik-check [--node-dir DIR] [DIRECTORY]
//
// One line a finding, with what to do; exit status 1 on any fault, 0 when
// there are only warnings or nothing at all, 2 for a wrong command line.
// Run it with the settings the board starts the door with (TALVENIK_COM1,
// WCBASEID, ...), as the user it starts the door as.
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/host_platform.h"
#include "tools/command_line.h"
#include "tools/installation_check.h"

namespace {

namespace fs = std::filesystem;

constexpr char kTool[] = "talvenik-check";

constexpr char kUsage[] =
    "usage: talvenik-check [--node-dir DIR] [DIRECTORY]\n"
    "\n"
    "Checks the installation in DIRECTORY (default: the current one) as the door\n"
    "reads it: TALVENIK.CFG and the bulletin files it names, the screen images,\n"
    "the pictures FIG*.PUZ, the bulletin templates, the score file, what\n"
    "publishing the scores writes, and the line behind each TALVENIK_COMn,\n"
    "WCBASEID and WCIRQID setting given. Files are tried for writing as the\n"
    "user the check runs as: run it as the user the board starts the door as.\n"
    "\n"
    "  --node-dir DIR  the directory the board starts the door in (where it\n"
    "                  writes DOOR.SYS), from which relative bulletin paths\n"
    "                  are found (default: the current one)\n"
    "\n"
    "  --version       the tool's version\n"
    "\n"
    "Each finding is one line with what to do; the status is 1 on any fault.\n";

// An absolute directory path as a sysop writes it: no "/." and no trailing
// slash. Empty when path is not a directory.
std::string directoryPath(const std::string& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error).lexically_normal();
  if (error || !fs::is_directory(absolute, error)) return "";
  std::string text = absolute.string();
  while (text.size() > 1 && text.ends_with("/")) text.pop_back();
  return text;
}

std::string withSlash(const std::string& dir) { return dir == "/" ? dir : dir + "/"; }

std::string counted(int n, const std::string& what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (const auto answered = talvenik::tools::helpOrVersion(kTool, args, kUsage)) return *answered;
  std::string installation = ".", node = ".";
  bool installationGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--node-dir") {
      if (i + 1 == args.size())
        return talvenik::tools::commandLineError(kTool, "--node-dir needs DIR");
      node = args[++i];
    } else if (args[i].starts_with("-")) {
      return talvenik::tools::commandLineError(kTool, "unknown option " + args[i]);
    } else if (installationGiven) {
      return talvenik::tools::commandLineError(kTool,
                                               "one DIRECTORY only (" + args[i] + " is one more)");
    } else {
      installation = args[i];
      installationGiven = true;
    }
  }
  const std::string dir = directoryPath(installation);
  if (dir.empty()) {
    return talvenik::tools::commandLineError(kTool, installation + " is not a directory");
  }
  const std::string nodeDir = directoryPath(node);
  if (nodeDir.empty()) {
    return talvenik::tools::commandLineError(kTool, "--node-dir " + node + " is not a directory");
  }

  if (::geteuid() == 0) {
    std::cout << "talvenik-check: running as root, which may write any file: the rights that "
                 "matter are those of the user the board starts the door as (run the check as "
                 "that user, with sudo -u)\n";
  }
  talvenik::platform::HostPlatform platform(withSlash(dir) + "talvenik");
  int faults = 0, warnings = 0;
  for (const talvenik::tools::Finding& finding :
       talvenik::tools::checkInstallation(platform, withSlash(dir), withSlash(nodeDir))) {
    std::cout << talvenik::tools::findingLine(finding) << "\n";
    (finding.kind == talvenik::tools::Finding::Kind::kFault ? faults : warnings)++;
  }
  if (faults == 0 && warnings == 0) {
    std::cout << "talvenik-check: " << dir << " is ready for callers\n";
  } else {
    std::cout << "talvenik-check: " << counted(faults, "fault") << ", "
              << counted(warnings, "warning") << "\n";
  }
  return faults > 0 ? 1 : 0;
}
