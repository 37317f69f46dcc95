// talvenik-league: the installation's part in a league of boards.
//
//   talvenik-league send [DIRECTORY]     imports, then queues the table for every board
//   talvenik-league import [DIRECTORY]   imports what the mailer brought (its exec line)
//   talvenik-league status [DIRECTORY]   the league, the boards, what waits
//
// send and import work under the lock the publishing doors take, with the
// door's own code (league/league_exchange.h).
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "installation/installation.h"
#include "installation/installation_files.h"
#include "installation/score_bulletins.h"
#include "installation/score_lock.h"
#include "league/league_config.h"
#include "league/league_exchange.h"
#include "league/league_status.h"
#include "platform/host_platform.h"
#include "puzzle/protocol_constants.h"
#include "puzzle/score_file.h"
#include "toolbox/file_layer.h"
#include "tools/command_line.h"

namespace talvenik {
namespace {

// Turns a command line into one action on one installation directory. Help and version are
// answered first, then the words are parsed, and only a command that parsed reaches the file
// system. The status action reads the league configuration, prints and stops. Sending and
// importing share one path: settings and configuration are checked before the lock is taken, the
// score file is read once it is held, and results are printed after its release.
constexpr char kTool[] = "talvenik-league";

constexpr char kUsage[] =
    "usage: talvenik-league send [DIRECTORY]\n"
    "       talvenik-league import [DIRECTORY]\n"
    "       talvenik-league status [DIRECTORY]\n"
    "\n"
    "The part of the installation in DIRECTORY (default: the current one) in the\n"
    "league that its LEAGUE.CFG names.\n"
    "\n"
    "  send    imports what the mailer brought, then puts the table of all boards\n"
    "          in the outbound for every board this board sends to, changed or not\n"
    "  import  takes in the league files of the protected inbound, merges their\n"
    "          times into the table of all boards, writes the bulletins, and sends\n"
    "          a table that changed on (for the mailer's exec line)\n"
    "  status  the league, the boards, the files waiting in the outbound for each,\n"
    "          the last import and the last bad file\n"
    "\n"
    "send and import wait up to 10 seconds for the lock UTIL5.LCK that publishing\n"
    "doors take. A bad league file is moved to DIRECTORY/bad/ and logged in\n"
    "ERROR.LOG. Exit status: 0 done, 1 the installation or LEAGUE.CFG is wrong or\n"
    "a file could not be read or written (said on standard error and in\n"
    "ERROR.LOG), 2 a wrong command line.\n";

enum class Action { kSend, kImport, kStatus };

struct Command {
  Action action = Action::kStatus;
  std::string dir = ".";
};

// Either command is set and error is empty, or command is empty and error says why; main tests
// command alone.
struct Parsed {
  std::optional<Command> command;
  std::string error;
};

// Goes by position: args[0] must be the action and args[1], if given, the directory. "send" alone
// keeps the default ".", and "send a b" is refused, naming b.
Parsed parse(const std::vector<std::string>& args) {
  if (args.empty()) return {std::nullopt, "needs a command: send, import or status"};
  Command command;
  if (args[0] == "send") {
    command.action = Action::kSend;
  } else if (args[0] == "import") {
    command.action = Action::kImport;
  } else if (args[0] == "status") {
    command.action = Action::kStatus;
  } else if (args[0].starts_with("-")) {
    return {std::nullopt, "unknown option " + args[0]};
  } else {
    return {std::nullopt, "unknown command " + args[0] + " (send, import or status)"};
  }
  if (args.size() > 1) {
    // Tested before the count of words, so "send --x a" complains of --x. A directory whose name
    // starts with a dash has to be given as ./-name.
    if (args[1].starts_with("-")) return {std::nullopt, "unknown option " + args[1]};
    command.dir = args[1];
  }
  if (args.size() > 2) return {std::nullopt, "one DIRECTORY only (" + args[2] + " is one more)"};
  return {command, ""};
}

// Returns the exit status 1, so that a caller can report and leave in one statement.
int fail(const std::string& subject, const std::string& what) {
  std::cerr << kTool << ": " << subject << ": " << what << "\n";
  return 1;
}

int run(const Command& command) {
  std::error_code error;
  const std::filesystem::path dir = std::filesystem::absolute(command.dir, error);
  // With an error code passed in, a path that is missing or cannot be examined gives false instead
  // of an exception, and ends here with status 1.
  if (!std::filesystem::is_directory(dir, error)) return fail(command.dir, "not a directory");
  // File names are appended to this string directly, so it must end in a slash.
  const std::string programDir = dir.string() + "/";
  platform::HostPlatform platform((dir / "talvenik").string());
  toolbox::FileLayer files(platform.files());

  if (!league::hasLeagueConfig(files, programDir)) {
    return fail((dir / league::kLeagueConfigFile).string(),
                "not there: this board is in no league");
  }
  const league::LeagueConfigRead read = league::readLeagueConfig(files, programDir);
  // Every problem found is printed, so that a sysop can mend the file in one go.
  if (!read.config) {
    for (const auto& problem : read.problems)
      std::cerr << kTool << ": " << problemText(problem) << "\n";
    return 1;
  }
  // Refers into read, which therefore has to live as long as config is used.
  const league::LeagueConfig& config = *read.config;
  // Leaves before the lock is asked for, so status neither waits for a door nor holds one up.
  if (command.action == Action::kStatus) {
    std::cout << league::leagueStatus(platform.files(), programDir, config);
    return 0;
  }

  const auto protocol = puzzle::ProtocolConstants::fromEnvironment(platform);
  if (const std::string bad = protocol.invalidSetting(); !bad.empty()) {
    return fail(bad, "is longer than 44 characters, as the door refuses it");
  }
  installation::DoorConfig door;
  if (const auto fault = installation::readConfigurationFile(files, programDir, &door)) {
    return fail((dir / installation::kConfigurationFile).string(),
                toolbox::errorText(fault->code) + " (" + fault->tag + ")");
  }
  installation::ScoreLock lock(files, platform, programDir);
  if (const auto code = lock.fault()) {
    return fail((dir / installation::kScoreLockFile).string(),
                *code == installation::kScoreLockHeld
                    ? "still held by a door; nothing was done"
                    : toolbox::errorText(*code) + "; nothing was done");
  }
  const std::string scoreFile = programDir + installation::kScoreFile;
  // Leftovers are cleared only with the lock held: earlier, a temporary file could belong to a
  // door in the middle of publishing.
  files.removeLeftoverTemporaries(scoreFile);
  installation::removeBulletinLeftovers(files, door.bulletinFiles);
  std::string bytes;
  // Read under the lock, since tables read before it could miss what a door published meanwhile. A
  // failure returns before the exchange, so no league file is imported.
  if (const auto fault = installation::readScoreFileBytes(
          files, programDir, installation::ScoreFileReading::kWhatIsThere, &bytes)) {
    return fail(scoreFile, toolbox::errorText(fault->code) + "; nothing was done");
  }
  puzzle::ScoreTables tables = puzzle::readScoreFile(bytes, protocol.scoreKey);
  const league::LeagueSite site{files, platform, programDir, door, protocol.scoreKey, "---"};
  // The last argument is true for send only; it is all that sets send apart from import here.
  const league::ExchangeReport report =
      league::exchangeWithLeague(site, config, tables, command.action == Action::kSend);
  // Released before the printing, so that slow output does not keep doors waiting.
  lock.release();

  std::cout << "Imported " << report.imported
            << (report.imported == 1 ? " league file" : " league files") << " (" << report.newTimes
            << (report.newTimes == 1 ? " new time" : " new times") << ")";
  if (report.bad > 0) std::cout << "; " << report.bad << " bad, moved to bad/ (see ERROR.LOG)";
  std::cout << "\n";
  for (const std::string& board : report.sentTo) std::cout << "Table queued for " << board << "\n";
  for (const std::string& board : report.waiting) {
    std::cout << "Table waits for " << board
              << ": its outbound is busy or failed; the next send or publish tries again\n";
  }
  for (const std::string& line : report.logged) std::cerr << kTool << ": " << line << "\n";
  // Boards left waiting or bad files do not set the status here; report.failed alone decides it.
  return report.failed ? 1 : 0;
}

}  // namespace
}  // namespace talvenik

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Looks at every word before parsing, so "send --help" prints the usage instead of an unknown
  // option. If both options are given, the first one wins.
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::cout << talvenik::kUsage;
      return 0;
    }
    if (arg == "--version") {
      std::cout << "talvenik-league " TALVENIK_VERSION "\n";
      return 0;
    }
  }
  const talvenik::Parsed parsed = talvenik::parse(args);
  if (!parsed.command) return talvenik::tools::commandLineError(talvenik::kTool, parsed.error);
  return talvenik::run(*parsed.command);
}
