// talvenik-scores: the score tables of an installation.
//
//   talvenik-scores [DIRECTORY]
//
// Lists both tables of DIRECTORY's (default: the current one's) UTIL5.TB as
// the door reads them, with the score key the door is started with
// (TALVENIK_SCORE_KEY). Reading needs no lock: the door replaces the file in
// one step, so the listing is always of one whole file.
#include <filesystem>
#include <iostream>
#include <string>

#include "platform/host_platform.h"
#include "puzzle/protocol_constants.h"
#include "puzzle/score_file.h"
#include "session/installation.h"
#include "toolbox/file_layer.h"

int main(int argc, char** argv) {
  const std::string first = argc > 1 ? argv[1] : "";
  if (argc > 2 || first.starts_with("-")) {
    std::cout << "usage: talvenik-scores [DIRECTORY]\n\n"
                 "Lists the table of all boards and this board's table from the score file\n"
                 "UTIL5.TB of the installation in DIRECTORY (default: the current one), read\n"
                 "with the score key of TALVENIK_SCORE_KEY as the door reads it. An empty or\n"
                 "damaged slot shows as its open slot (99:99:99 OpenNN).\n";
    return first == "--help" || first == "-h" ? 0 : 2;
  }
  std::error_code error;
  const std::filesystem::path dir = std::filesystem::absolute(argc > 1 ? first : ".", error);
  talvenik::platform::HostPlatform platform((dir / "talvenik").string());
  talvenik::toolbox::FileLayer files(platform.files());
  std::string bytes;
  if (const auto fault = talvenik::session::readScoreFileBytes(files, dir.string() + "/", &bytes)) {
    std::cerr << "talvenik-scores: " << (dir / "UTIL5.TB").string() << ": "
              << talvenik::toolbox::errorText(fault->code) << "\n";
    return 1;
  }
  const auto protocol = talvenik::puzzle::ProtocolConstants::fromEnvironment(platform);
  const talvenik::puzzle::ScoreTables tables =
      talvenik::puzzle::readScoreFile(bytes, protocol.scoreKey);
  std::cout << "All boards:\n";
  for (size_t i = 0; i < tables.table.size(); ++i) {
    std::cout << (i < 9 ? " " : "") << i + 1 << "  " << tables.table[i] << "\n";
  }
  std::cout << "This board:\n";
  for (size_t i = 0; i < tables.localTable.size(); ++i) {
    std::cout << (i < 9 ? " " : "") << i + 1 << "  " << tables.localTable[i] << "\n";
  }
  return 0;
}
