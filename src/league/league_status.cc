/*
 * Builds the sysop's report from the configuration and from what is on disk at that moment. The
 * league and its directories come first, then each board with its waiting files, and last what the
 * state file remembers. Anything that cannot be read still leaves a report: it counts as empty, or
 * the line says so. No lock or flag is taken, so the numbers may change while the report is made.
 */
#include "league/league_status.h"

#include "league/league_exchange.h"
#include "league/league_state.h"
#include "league/outbound.h"

namespace talvenik::league {

namespace {

// Gives what could be read: nothing when the file does not open, the part so far when a read
// fails. A read can run past the limit, so the end is cut off.
std::string readSome(platform::FileSystem& files, const std::string& path, size_t limit) {
  std::string bytes;
  const int handle =
      files.open(path, platform::OpenMode{platform::kReadAccess, platform::kDenyNone}, nullptr);
  if (handle < 0) return bytes;
  uint8_t buffer[4096];
  while (bytes.size() < limit) {
    const int64_t got = files.read(handle, buffer, sizeof buffer, nullptr);
    if (got <= 0) break;
    bytes.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(got));
  }
  files.close(handle, nullptr);
  return bytes.substr(0, limit);
}

// The league files a flow file still names that are there to be sent.
int leagueFilesWaiting(platform::FileSystem& files, const std::string& flowPath) {
  int waiting = 0;
  // A flow file that is too long or cannot be read counts as naming nothing. The paths are strings
  // of their own, so the text they came from need not outlive this line.
  for (const std::string& path : pathsToSend(readFlowFile(files, flowPath).value_or(""))) {
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The file must still be there, as a flow line can outlast the file it names. A file named on
    // two lines counts twice.
    if (isLeagueFileName(name) && files.status(path).isRegularFile) ++waiting;
  }
  return waiting;
}

// Zero takes the plural: "no league files", "1 league file", "2 league files".
std::string count(int n, const std::string& one, const std::string& many) {
  return (n == 0 ? std::string("no") : std::to_string(n)) + " " + (n == 1 ? one : many);
}

}  // namespace

// programDir must end in a slash, because the state file's name is joined straight onto it.
std::string leagueStatus(platform::FileSystem& files, const std::string& programDir,
                         const LeagueConfig& config) {
  std::string text = "League " + config.name + ": this board is " + addressText(config.self) + "\n";
  int sendsTo = 0;
  for (const LeagueBoard& board : config.boards) sendsTo += board.sendTo ? 1 : 0;
  text += count(static_cast<int>(config.boards.size()), "other board", "other boards") +
          ", this board sends its table to " + std::to_string(sendsTo) + " of them\n";
  text += "Outbound: " + config.outbound +
          (files.status(config.outbound).isDirectory ? "" : " (not there yet)") + "\n";
  platform::FileError error;
  const auto entries = files.list(config.inbound, &error);
  int inbound = 0;
  // Only regular files with a league file's name count; if the listing fails, the reason is shown
  // in place of a number that would look like an empty inbound.
  for (const auto& entry : entries) inbound += entry.isRegularFile && isLeagueFileName(entry.name);
  text += "Inbound: " + config.inbound +
          (error.failed()
               ? " (cannot be read: " + toolbox::errorText(toolbox::codeForError(error)) + ")"
               : ", " + count(inbound, "league file", "league files") + " waiting to be imported") +
          "\n";
  for (const LeagueBoard& board : config.boards) {
    text += "Board " + addressText(board.address) + ": ";
    if (!board.sendTo) {
      text += "receives nothing from this board\n";
      continue;
    }
    // The path depends on our own zone: for a board 2:5020/100 and our zone 2 it is "139c0064.flo"
    // directly in the outbound, while another zone has its own directory.
    const int waiting =
        leagueFilesWaiting(files, flowFile(config.outbound, config.self.zone, board.address));
    text +=
        "sent to, " + count(waiting, "league file", "league files") + " waiting in the outbound";
    if (files.status(busyFlag(config.outbound, config.self.zone, board.address)).exists) {
      text += " (busy: the mailer is in a session with it)";
    }
    text += "\n";
  }
  // A missing state file reads as empty text and so as an empty state, which the next lines show
  // as "none yet" and "none".
  const LeagueState state =
      decodeLeagueState(readSome(files, programDir + kLeagueStateFile, kLeagueStateLimit));
  text += "Last import: " + (state.lastImport.empty() ? "none yet" : state.lastImport) + "\n";
  text += "Last bad file: " + (state.lastBad.empty() ? "none" : state.lastBad) + "\n";
  return text;
}

}  // namespace talvenik::league
