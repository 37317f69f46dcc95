// talvenik-check: run in an installation directory (or given one), finds
// everything the door would refuse before a caller meets it.
//
//   talvenik-check [DIRECTORY]
//
// One line a finding, with what to do; exit status 1 on any fault, 0 when
// there are only warnings or nothing at all. Run it with the settings the
// board starts the door with (TALVENIK_COM1, WCBASEID, ...).
#include <filesystem>
#include <iostream>
#include <string>

#include "platform/host_platform.h"
#include "tools/installation_check.h"

int main(int argc, char** argv) {
  const std::string first = argc > 1 ? argv[1] : "";
  if (argc > 2 || first.starts_with("-")) {
    std::cout << "usage: talvenik-check [DIRECTORY]\n\n"
                 "Checks the installation in DIRECTORY (default: the current one) as the door\n"
                 "reads it: TALVENIK.CFG and the bulletin files it names, the screen images,\n"
                 "the pictures FIG*.PUZ, the bulletin templates, the score file, and the\n"
                 "line behind each TALVENIK_COMn, WCBASEID and WCIRQID setting given.\n"
                 "Each finding is one line with what to do; the status is 1 on any fault.\n";
    return first == "--help" || first == "-h" ? 0 : 2;
  }
  std::error_code error;
  const std::filesystem::path dir = std::filesystem::absolute(argc > 1 ? first : ".", error);
  if (error || !std::filesystem::is_directory(dir)) {
    std::cerr << "talvenik-check: " << (argc > 1 ? first : ".") << " is not a directory\n";
    return 2;
  }
  talvenik::platform::HostPlatform platform((dir / "talvenik").string());
  int faults = 0, warnings = 0;
  for (const talvenik::tools::Finding& finding :
       talvenik::tools::checkInstallation(platform, dir.string() + "/")) {
    std::cout << talvenik::tools::findingLine(finding) << "\n";
    (finding.kind == talvenik::tools::Finding::Kind::kFault ? faults : warnings)++;
  }
  if (faults == 0 && warnings == 0) {
    std::cout << "talvenik-check: " << dir.string() << " is ready for callers\n";
  } else {
    std::cout << "talvenik-check: " << faults << " faults, " << warnings << " warnings\n";
  }
  return faults > 0 ? 1 : 0;
}
