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

#include "installation/installation.h"
#include "installation/installation_files.h"
#include "installation/kept_wins.h"
#include "installation/score_bulletins.h"
#include "installation/score_lock.h"
#include "platform/host_platform.h"
#include "puzzle/protocol_constants.h"
#include "puzzle/score_file.h"
#include "toolbox/file_layer.h"
#include "tools/command_line.h"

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

enum class Action { kList, kReset, kDrop, kDropLocal, kBulletins };

struct Command {
  Action action = Action::kList;
  int entry = 0;  // 1..10 for a drop
  std::string dir = ".";
};

// The command, or what is wrong with the command line.
struct Parsed {
  std::optional<Command> command;
  std::string error;
};

Parsed wrong(std::string what) { return {std::nullopt, std::move(what)}; }

Parsed parse(const std::vector<std::string>& args) {
  Command command;
  size_t at = 0;
  if (at < args.size() && args[at].starts_with("-")) {
    const std::string& option = args[at++];
    if (option == "--reset") {
      command.action = Action::kReset;
    } else if (option == "--bulletins") {
      command.action = Action::kBulletins;
    } else if (option == "--drop" || option == "--drop-local") {
      command.action = option == "--drop" ? Action::kDrop : Action::kDropLocal;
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

void list(const puzzle::ScoreTables& tables) {
  std::cout << "All boards:\n";
  for (size_t i = 0; i < tables.table.size(); ++i) {
    std::cout << (i < 9 ? " " : "") << i + 1 << "  " << tables.table[i] << "\n";
  }
  std::cout << "This board:\n";
  for (size_t i = 0; i < tables.localTable.size(); ++i) {
    std::cout << (i < 9 ? " " : "") << i + 1 << "  " << tables.localTable[i] << "\n";
  }
}

// Removes entry n (1-based) and fills the table up with an open slot no
// other entry already is, so that merging never takes two slots for one.
std::string drop(std::vector<std::string>& table, int n, std::string (*openSlot)(int)) {
  const std::string dropped = table[static_cast<size_t>(n - 1)];
  table.erase(table.begin() + (n - 1));
  for (int slot = 1;; ++slot) {
    const std::string record = openSlot(slot);
    if (std::find(table.begin(), table.end(), record) == table.end()) {
      table.push_back(record);
      break;
    }
  }
  std::sort(table.begin(), table.end());
  return dropped;
}

int fail(const std::string& subject, const std::string& what) {
  std::cerr << "talvenik-scores: " << subject << ": " << what << "\n";
  return 1;
}

int run(const Command& command) {
  std::error_code error;
  const std::filesystem::path dir = std::filesystem::absolute(command.dir, error);
  const std::string programDir = dir.string() + "/";
  platform::HostPlatform platform((dir / "talvenik").string());
  toolbox::FileLayer files(platform.files());
  const std::string scoreFile = (dir / installation::kScoreFile).string();
  const auto protocol = puzzle::ProtocolConstants::fromEnvironment(platform);

  if (command.action == Action::kList) {
    std::string bytes;
    if (const auto fault = installation::readScoreFileBytes(
            files, programDir, installation::ScoreFileReading::kWhole, &bytes)) {
      return fail(scoreFile, toolbox::errorText(fault->code));
    }
    puzzle::ScoreTables tables = puzzle::readScoreFile(bytes, protocol.scoreKey);
    // Wins that doors have kept but not yet published are the tables' too.
    const size_t kept =
        installation::mergeKeptWins(files, programDir, tables, protocol.scoreKey).size();
    list(tables);
    if (kept > 0) {
      std::cout << "(with " << kept << " kept win" << (kept == 1 ? "" : "s")
                << " that the next publishing door or change writes into "
                << installation::kScoreFile << ")\n";
    }
    return 0;
  }

  // A change: first what it needs, so that a fault changes nothing.
  if (const std::string bad = protocol.invalidSetting(); !bad.empty()) {
    return fail(bad, "is longer than 44 characters, as the door refuses it");
  }
  installation::DoorConfig config;
  if (const auto fault = installation::readConfigurationFile(files, programDir, &config)) {
    return fail((dir / installation::kConfigurationFile).string(),
                toolbox::errorText(fault->code) + " (" + fault->tag + ")");
  }
  installation::ScoreLock lock(files, platform, programDir);
  if (const auto code = lock.fault()) {
    return fail((dir / installation::kScoreLockFile).string(),
                *code == installation::kScoreLockHeld
                    ? "still held by a door after " +
                          std::to_string(installation::kScoreLockSeconds) +
                          " seconds; nothing was changed"
                    : toolbox::errorText(*code) + "; nothing was changed");
  }

  // What writers killed part-way left in the installation and beside the
  // bulletins.
  installation::removeLeftoverTemporaries(files, programDir, config.bulletinFiles);

  puzzle::ScoreTables tables = puzzle::freshScoreTables();
  if (command.action != Action::kReset) {
    std::string bytes;
    if (const auto fault = installation::readScoreFileBytes(
            files, programDir, installation::ScoreFileReading::kWhole, &bytes)) {
      return fail(scoreFile, toolbox::errorText(fault->code) + "; nothing was changed");
    }
    tables = puzzle::readScoreFile(bytes, protocol.scoreKey);
  }
  // Kept wins go into the file with the change; a reset drops them too.
  const std::vector<std::string> kept =
      command.action == Action::kReset
          ? installation::keptWins(files, programDir)
          : installation::mergeKeptWins(files, programDir, tables, protocol.scoreKey);
  if (command.action == Action::kDrop) {
    std::cout << "Dropped: " << drop(tables.table, command.entry, puzzle::placeholderRecord)
              << "\n";
  } else if (command.action == Action::kDropLocal) {
    std::cout << "Dropped: "
              << drop(tables.localTable, command.entry, puzzle::placeholderLocalRecord) << "\n";
  }
  if (command.action != Action::kBulletins || !kept.empty()) {
    files.replaceFile(scoreFile, puzzle::encodeScoreFile(tables, protocol.scoreKey));
    if (files.fileFailed()) {
      return fail(scoreFile, toolbox::errorText(files.lastFileError()) + "; nothing was changed");
    }
    installation::removeKeptWins(files, programDir, kept);
  }
  const installation::BulletinStamp stamp =
      installation::bulletinStamp(platform.localTime(), config.boardName);
  if (const auto fault =
          installation::writeBulletins(files, programDir, config.bulletinFiles, tables, stamp)) {
    return fail(fault->tag, toolbox::errorText(fault->code) +
                                (command.action == Action::kBulletins
                                     ? ""
                                     : "; the score file was written, its bulletins were not"));
  }
  lock.release();
  list(tables);
  return 0;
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
  return talvenik::run(*parsed.command);
}
