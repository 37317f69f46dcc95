// The mailer's Binkley-style outbound (BSO), as the league writes to it:
// where a board's flow file and busy flag are, taking the flag, and adding
// a line to a flow file. Names as Unix mailers use them: lower-case
// hexadecimal, the board's zone in a directory of its own when it is not
// this board's ("outbound.002"), a point under its node ("00c80064.pnt/").
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "league/ftn_address.h"
#include "platform/file_system.h"

namespace talvenik::league {

// The directory of dest's flow file, for an outbound whose zone is ownZone.
std::string flowDirectory(const std::string& outbound, int ownZone, const FtnAddress& dest);

// dest's flow file (normal flavour, ".flo") and busy flag (".bsy") paths.
std::string flowFile(const std::string& outbound, int ownZone, const FtnAddress& dest);
std::string busyFlag(const std::string& outbound, int ownZone, const FtnAddress& dest);

// Makes flowDirectory and the directories on the way below the outbound
// (the outbound itself must be there). False with error when one cannot
// be made.
bool makeFlowDirectory(platform::FileSystem& files, const std::string& outbound, int ownZone,
                       const FtnAddress& dest, platform::FileError* error);

// Beside a busy flag while it is being made: the flag's path + this.
inline constexpr char kFlagDraft[] = ".~own";

// The busy flag of one board, held while the flow file is changed: created
// exclusively, so that a flag the mailer (or another door) holds is never
// taken; removed when it goes out of scope. It holds owner's text, so that
// a holder killed with the flag held can know it again as its own.
class BusyFlag {
 public:
  BusyFlag(platform::FileSystem& files, std::string path, const std::string& owner);
  ~BusyFlag();
  BusyFlag(const BusyFlag&) = delete;
  BusyFlag& operator=(const BusyFlag&) = delete;

  // Whether the flag is ours; else error says why (kFileExists: held by
  // another).
  bool held() const { return held_; }
  const platform::FileError& error() const { return error_; }

 private:
  platform::FileSystem& files_;
  std::string path_;
  bool held_ = false;
  platform::FileError error_;
};

// Whether the flag at path holds exactly owner's text: one that a holder
// with this owner left (killed while it held it), never the mailer's.
bool flagLeftBy(platform::FileSystem& files, const std::string& path, const std::string& owner);

// Appends line and LF to the flow file (made when missing) in one
// indivisible write, so that the mailer never reads half a line; an LF
// goes first when the file's last line lacks one. A link at flowPath is
// refused (kAccessDenied), never written through.
// REQUIRES: the board's busy flag held.
bool appendFlowLine(platform::FileSystem& files, const std::string& flowPath,
                    const std::string& line, platform::FileError* error);

// Whether name is a BSO flow file of any flavour: ".flo", ".clo", ".dlo",
// ".hlo" or ".ilo", without regard to case.
bool isFlowFileName(std::string_view name);

// No flow file the league reads is longer.
inline constexpr size_t kFlowFileLimit = 262144;

// The flow file's text: empty when the file is missing, nothing when it is
// there but was not read whole (an error, or longer than kFlowFileLimit):
// then it may name anything.
std::optional<std::string> readFlowFile(platform::FileSystem& files, const std::string& path);

// The paths a flow file's text names that are still to be sent, in order:
// each line's path without its directive ('^' send and delete, '#' send and
// truncate, '-' send and keep), a CR before the LF dropped; lines the
// mailer marked sent ('~') or skipped ('!') and empty ones left out.
std::vector<std::string> pathsToSend(std::string_view flowText);

// The text without the lines that name one of paths to be sent (as
// pathsToSend reads them); every other line kept byte for byte.
std::string flowTextWithout(std::string_view flowText, const std::set<std::string>& paths);

}  // namespace talvenik::league
