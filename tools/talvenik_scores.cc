// talvenik-scores: the score tables of an installation.
//
//   talvenik-scores [DIRECTORY]                 lists both tables
//   talvenik-scores --reset [DIRECTORY]         empties both tables
//   talvenik-scores --drop N [DIRECTORY]        drops entry N of all boards' table
//   talvenik-scores --drop-local N [DIRECTORY]  drops entry N of this board's table
//   talvenik-scores --bulletins [DIRECTORY]     writes the three bulletins again
//
// Tables are read with the score key the door is started with
// (TALVENIK_SCORE_KEY). Listing needs no lock: the door replaces the file in
// one step, so the listing is always of one whole file. Every change is made
// under the lock the publishing door takes, in the door's order: the score
// file first, then the bulletins, with the same code.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/host_platform.h"
#include "puzzle/protocol_constants.h"
#include "puzzle/score_file.h"
#include "tools/command_line.h"
#include "tools/scores_tool.h"

namespace talvenik {
namespace {

constexpr char kUsage[] =
    "usage: talvenik-scores [DIRECTORY]\n"
    "       talvenik-scores --reset [DIRECTORY]\n"
    "       talvenik-scores --drop N [DIRECTORY]\n"
    "       talvenik-scores --drop-local N [DIRECTORY]\n"
    "       talvenik-scores --bulletins [DIRECTORY]\n"
    "\n"
    "Lists the table of all boards and this board's table from the score file\n"
    "UTIL5.TB of the installation in DIRECTORY (default: the current one), read\n"
    "with the score key of TALVENIK_SCORE_KEY as the door reads it. An empty or\n"
    "damaged slot shows as its open slot (99:99:99 OpenNN).\n"
    "\n"
    "  --reset         empties both tables\n"
    "  --drop N        drops entry N (1-10) of the table of all boards\n"
    "  --drop-local N  drops entry N (1-10) of this board's table\n"
    "  --bulletins     writes the three bulletins again from the score file\n"
    "  --version       the tool's version\n"
    "\n"
    "A change writes the score file, then the three bulletins named in\n"
    "TALVENIK.CFG (a relative path from the current directory), under the lock\n"
    "UTIL5.LCK that publishing doors take; while a door holds it, the tool waits\n"
    "up to 10 seconds, then gives up and changes nothing.\n"
    "\n"
    "Wins that doors kept because they could not publish them (WIN-*.TB files,\n"
    "of a door killed or kept from the lock too long) are shown with the tables\n"
    "and written into the score file by every change (--reset drops them).\n"
    "\n"
    "A door that is still running keeps the tables it read: when it publishes,\n"
    "it merges them with the file, so a dropped entry still in its tables comes\n"
    "back (and so do the entries of a reset). Drop or reset while no caller is\n"
    "in the door.\n";

// The command, or what is wrong with the command line.
struct Parsed {
  std::optional<tools::ScoresCommand> command;
  std::string error;
};

Parsed wrong(std::string what) { return {std::nullopt, std::move(what)}; }

Parsed parse(const std::vector<std::string>& args) {
  tools::ScoresCommand command;
  size_t at = 0;
  if (at < args.size() && args[at].starts_with("-")) {
    const std::string& option = args[at++];
    if (option == "--reset") {
      command.action = tools::ScoresAction::kReset;
    } else if (option == "--bulletins") {
      command.action = tools::ScoresAction::kBulletins;
    } else if (option == "--drop" || option == "--drop-local") {
      command.action =
          option == "--drop" ? tools::ScoresAction::kDrop : tools::ScoresAction::kDropLocal;
      if (at == args.size()) return wrong(option + " needs N: N must be 1 to 10");
      const std::string& n = args[at++];
      if (n.empty() || n.size() > 2 ||
          !std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
          std::stoi(n) < 1 || std::stoi(n) > puzzle::kTableSlots) {
        return wrong("N must be 1 to 10, not " + n);
      }
      command.entry = std::stoi(n);
    } else {
      return wrong("unknown option " + option);
    }
  }
  if (at < args.size()) {
    if (args[at].starts_with("-")) {
      return wrong(args[at] + " after an option: one option at a time, before DIRECTORY");
    }
    command.dir = args[at++];
  }
  if (at != args.size()) return wrong("one DIRECTORY only (" + args[at] + " is one more)");
  return {command, ""};
}

}  // namespace
}  // namespace talvenik

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (const auto answered =
          talvenik::tools::helpOrVersion("talvenik-scores", args, talvenik::kUsage)) {
    return *answered;
  }
  const talvenik::Parsed parsed = talvenik::parse(args);
  if (!parsed.command) return talvenik::tools::commandLineError("talvenik-scores", parsed.error);
  std::error_code error;
  const std::filesystem::path dir = std::filesystem::absolute(parsed.command->dir, error);
  talvenik::platform::HostPlatform platform((dir / "talvenik").string());
  return talvenik::tools::runScores(*parsed.command, platform, std::cout, std::cerr);
}
