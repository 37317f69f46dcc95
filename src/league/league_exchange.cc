#include "league/league_exchange.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

#include "installation/installation_files.h"
#include "installation/score_bulletins.h"
#include "league/league_file.h"
#include "league/league_state.h"
#include "league/outbound.h"

namespace talvenik::league {

namespace {

constexpr size_t kFilesPerRun = 500;

std::string twoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// "YYYY-MM-DD HH:MM:SS" of the local time.
std::string madeText(const platform::LocalTime& t) {
  return std::to_string(t.year) + "-" + twoDigits(t.month) + "-" + twoDigits(t.day) + " " +
         platform::timeText(t);
}

// A name from the inbound as a log line may hold it.
std::string printableName(std::string_view name) {
  std::string text(name.substr(0, 64));
  for (char& c : text) {
    if (c < 32 || c > 126) c = '?';
  }
  return text;
}

bool endsWithLeagueExtension(std::string_view name) {
  if (name.size() < 4) return false;
  std::string tail(name.substr(name.size() - 4));
  for (char& c : tail) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return tail == ".TBL";
}

bool holdsPath(std::string_view name) {
  return name.find_first_of("\\:/") != std::string_view::npos ||
         name.find("..") != std::string_view::npos;
}

// The whole file at path when it is at most limit bytes; otherwise what
// was read past the limit makes it longer than any league file.
std::optional<std::string> readBounded(platform::FileSystem& fs, const std::string& path,
                                       size_t limit, platform::FileError* error) {
  const int handle =
      fs.open(path, platform::OpenMode{platform::kReadAccess, platform::kDenyNone}, error);
  if (handle < 0) return std::nullopt;
  std::string bytes;
  uint8_t buffer[4096];
  while (bytes.size() <= limit) {
    const int64_t got = fs.read(handle, buffer, sizeof buffer, error);
    if (got < 0) {
      fs.close(handle, nullptr);
      return std::nullopt;
    }
    if (got == 0) break;
    bytes.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(got));
  }
  fs.close(handle, nullptr);
  return bytes;
}

std::string conditionText(const platform::FileError& error) {
  return toolbox::errorText(toolbox::codeForError(error));
}

class Exchange {
 public:
  Exchange(const LeagueSite& site, const LeagueConfig& config, puzzle::ScoreTables& tables)
      : site_(site), config_(config), tables_(tables), fs_(site.platform.files()) {}

  ExchangeReport run(bool sendAnyway) {
    const std::string stateFile = site_.programDir + kLeagueStateFile;
    site_.files.removeLeftoverTemporaries(stateFile);
    platform::FileError ignored;
    if (const auto bytes = readBounded(fs_, stateFile, kLeagueStateLimit, &ignored)) {
      state_ = decodeLeagueState(*bytes);
    }
    importInbound();
    exportTable(sendAnyway);
    site_.files.replaceFile(stateFile, encodeLeagueState(state_));
    if (site_.files.fileFailed()) {
      fail(std::string(kLeagueStateFile) +
           " not written: " + toolbox::errorText(site_.files.lastFileError()));
    }
    return report_;
  }

 private:
  void log(const std::string& text) {
    logLeagueProblem(site_, text);
    report_.logged.push_back(text);
  }
  // A file the exchange needed that could not be read or written.
  void fail(const std::string& text) {
    log(text);
    report_.failed = true;
  }

  // Moves a bad file aside, logs it once and remembers it for status.
  void refuse(const std::string& name, const std::string& why) {
    const std::string from = config_.inbound + "/" + name;
    const std::string badDir = site_.programDir + installation::kLeagueBadDirectory;
    platform::FileError error;
    bool moved = (fs_.status(badDir).isDirectory || fs_.makeDirectory(badDir, &error)) &&
                 fs_.rename(from, badDir + "/" + name, &error);
    if (!moved && error.condition == platform::FileCondition::kNotSameDevice) {
      // Another file system: a copy, then the inbound's file goes.
      platform::FileError copyError;
      if (const auto bytes = readBounded(fs_, from, kLeagueFileLimit, &copyError)) {
        site_.files.replaceFile(badDir + "/" + name, *bytes);
        moved = !site_.files.fileFailed() && fs_.remove(from, &copyError);
      }
    }
    std::string where = "moved to " + std::string(installation::kLeagueBadDirectory) + "/";
    if (!moved) {
      platform::FileError removeError;
      where = fs_.remove(from, &removeError)
                  ? "deleted (it could not be moved aside: " + conditionText(error) + ")"
                  : "left in the inbound (" + conditionText(removeError) + ")";
    }
    const std::string shown = printableName(name);
    log("bad league file " + shown + " " + where + ": " + why);
    state_.lastBad = madeText(site_.platform.localTime()) + ", " + shown + ": " + why;
    ++report_.bad;
  }

  void importInbound() {
    platform::FileError error;
    const std::vector<platform::DirectoryEntry> entries = fs_.list(config_.inbound, &error);
    if (error.failed()) {
      fail("inbound " + config_.inbound + " not read: " + conditionText(error));
      return;
    }
    std::vector<std::string> names;
    for (const platform::DirectoryEntry& entry : entries) {
      if (!entry.isRegularFile || !endsWithLeagueExtension(entry.name)) continue;
      if (isLeagueFileName(entry.name) || holdsPath(entry.name)) names.push_back(entry.name);
    }
    std::sort(names.begin(), names.end());
    if (names.size() > kFilesPerRun) names.resize(kFilesPerRun);

    const std::string inboundDir = fs_.resolvedPath(config_.inbound);
    std::vector<std::string> good;
    std::string lastGood;
    bool changed = false;
    const std::vector<std::string> before = tables_.table;
    const std::vector<uint32_t> rememberedBefore = state_.imported;
    for (const std::string& name : names) {
      const std::string path = config_.inbound + "/" + name;
      if (holdsPath(name)) {
        refuse(name, "a path in its name");
        continue;
      }
      if (fs_.resolvedPath(path) != inboundDir + "/" + name) {
        refuse(name, "a link, not a file of the inbound");
        continue;
      }
      platform::FileError readError;
      const auto bytes = readBounded(fs_, path, kLeagueFileLimit, &readError);
      if (!bytes) {
        fail("league file " + name + " not read: " + conditionText(readError));
        continue;
      }
      std::string fault;
      const std::optional<LeagueFile> file = decodeLeagueFile(*bytes, &fault);
      if (!file) {
        refuse(name, fault);
        continue;
      }
      if (file->league != config_.name) {
        refuse(name, "from the league " + file->league + ", not " + config_.name);
        continue;
      }
      if (!config_.board(file->from)) {
        refuse(name, "from " + addressText(file->from) + ", not a board of the league");
        continue;
      }
      const uint32_t checksum = leagueChecksum(*bytes);
      if (state_.wasImported(checksum)) {
        refuse(name, "a replay of a file already imported");
        continue;
      }
      state_.rememberImport(checksum);
      const std::vector<std::string> was = tables_.table;
      puzzle::mergeRecords(tables_.table, file->records);
      const int added = static_cast<int>(
          std::count_if(tables_.table.begin(), tables_.table.end(), [&](const std::string& record) {
            return std::find(was.begin(), was.end(), record) == was.end();
          }));
      changed = changed || added > 0;
      ++report_.imported;
      good.push_back(name);
      lastGood = madeText(site_.platform.localTime()) + ", " + name + " from " +
                 addressText(file->from) + " (made " + file->made + "), " + std::to_string(added) +
                 (added == 1 ? " new time" : " new times");
    }
    if (changed) {
      report_.newTimes = static_cast<int>(
          std::count_if(tables_.table.begin(), tables_.table.end(), [&](const std::string& r) {
            return std::find(before.begin(), before.end(), r) == before.end();
          }));
      if (!writeTables()) {
        // Nothing imported counts: the files stay for the next run.
        tables_.table = before;
        state_.imported = rememberedBefore;
        report_.imported = 0;
        report_.newTimes = 0;
        return;
      }
    }
    for (const std::string& name : good) {
      platform::FileError removeError;
      if (!fs_.remove(config_.inbound + "/" + name, &removeError)) {
        fail("imported league file " + name + " not deleted: " + conditionText(removeError));
      }
    }
    if (!lastGood.empty()) state_.lastImport = lastGood;
  }

  // UTIL5.TB, then the bulletins, as publishing writes them.
  bool writeTables() {
    toolbox::FileLayer& files = site_.files;
    files.replaceFile(site_.programDir + installation::kScoreFile,
                      puzzle::encodeScoreFile(tables_, site_.scoreKey));
    if (files.fileFailed()) {
      fail(std::string(installation::kScoreFile) +
           " not written, the league's files wait: " + toolbox::errorText(files.lastFileError()));
      return false;
    }
    const installation::BulletinStamp stamp =
        installation::bulletinStamp(site_.platform.localTime(), site_.door.boardName);
    if (const auto fault = installation::writeBulletins(files, site_.programDir,
                                                        site_.door.bulletinFiles, tables_, stamp)) {
      fail("bulletin " + fault->tag + " not written: " + toolbox::errorText(fault->code));
    }
    return true;
  }

  // What a run killed while it queued left in the flow directories: a
  // league file that no flow file names, or a temporary file of one. No
  // other writer of this installation runs (the score lock), and the mailer
  // only ever takes names out of a flow file, so a league file that none
  // names now is never sent.
  void removeStrays() {
    std::vector<std::string> dirs;
    for (const LeagueBoard& board : config_.boards) {
      const std::string dir = flowDirectory(config_.outbound, config_.self.zone, board.address);
      if (board.sendTo && std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) {
        dirs.push_back(dir);
      }
    }
    for (const std::string& dir : dirs) {
      platform::FileError error;
      const std::vector<platform::DirectoryEntry> entries = fs_.list(dir, &error);
      if (error.failed()) continue;
      // A flow file not read whole may name any league file here: none
      // is known to be a stray then.
      std::set<std::string> named;
      bool known = true;
      for (const platform::DirectoryEntry& entry : entries) {
        if (!isFlowFileName(entry.name)) continue;
        const auto text = readFlowFile(fs_, dir + "/" + entry.name);
        known = known && text;
        for (const std::string& path : pathsToSend(text.value_or(""))) named.insert(path);
      }
      if (!known) continue;
      for (const platform::DirectoryEntry& entry : entries) {
        const std::string& name = entry.name;
        const bool temporary = name.size() == 15 && isLeagueFileName(name.substr(0, 12)) &&
                               name.compare(12, 2, ".~") == 0;
        const bool unnamed = isLeagueFileName(name) && !named.contains(dir + "/" + name);
        if (entry.isRegularFile && (temporary || unnamed)) fs_.remove(dir + "/" + name, nullptr);
      }
    }
  }

  void exportTable(bool sendAnyway) {
    removeStrays();
    const uint32_t digest = tableDigest(tables_.table);
    const platform::LocalTime now = site_.platform.localTime();
    LeagueFile file{config_.name, config_.self, madeText(now), tables_.table};
    const std::string bytes = encodeLeagueFile(file);
    for (const LeagueBoard& board : config_.boards) {
      if (!board.sendTo) continue;
      // A flag a killed run of ours left would keep the mailer from the
      // board too: it goes whether or not a table goes now.
      const std::string flagPath = busyFlag(config_.outbound, config_.self.zone, board.address);
      if (flagLeftBy(fs_, flagPath, flagOwner())) fs_.remove(flagPath, nullptr);
      fs_.remove(flagPath + kFlagDraft, nullptr);
      // So does a temporary of the flow file that a killed run left.
      site_.files.removeLeftoverTemporaries(
          flowFile(config_.outbound, config_.self.zone, board.address));
      const std::string address = addressText(board.address);
      const auto sent = state_.sent.find(address);
      if (!sendAnyway && sent != state_.sent.end() && sent->second == digest) continue;
      if (queueFor(board.address, bytes, now)) {
        state_.sent[address] = digest;
        report_.sentTo.push_back(address);
      } else {
        report_.waiting.push_back(address);
      }
    }
  }

  // One league file into dest's flow directory and its line into the flow
  // file, under dest's busy flag.
  bool queueFor(const FtnAddress& dest, const std::string& bytes, const platform::LocalTime& now) {
    const std::string address = addressText(dest);
    platform::FileError error;
    if (!makeFlowDirectory(fs_, config_.outbound, config_.self.zone, dest, &error)) {
      fail("outbound for " + address + " not made: " + conditionText(error));
      return false;
    }
    BusyFlag flag(fs_, busyFlag(config_.outbound, config_.self.zone, dest), flagOwner());
    if (!flag.held()) {
      if (flag.error().condition != platform::FileCondition::kFileExists) {
        fail("busy flag for " + address + " not made: " + conditionText(flag.error()));
      }
      return false;
    }
    const std::string flowPath = flowFile(config_.outbound, config_.self.zone, dest);
    // The outbound is shared with the mailer's group: what a link at the
    // flow file's name points at is never written.
    if (fs_.status(flowPath).isSymlink) {
      fail("flow file for " + address + " not written: " + flowPath + " is a link");
      return false;
    }
    const std::string dir = flowDirectory(config_.outbound, config_.self.zone, dest);
    std::string path;
    for (uint32_t attempt = 0; attempt < 16 && path.empty(); ++attempt) {
      const std::string seed = addressText(config_.self) + " " + address + " " + madeText(now) +
                               "." + std::to_string(now.microsecond) + " " +
                               std::to_string(attempt);
      char name[16];
      std::snprintf(name, sizeof name, "%08X.TBL", leagueChecksum(seed));
      if (!fs_.status(dir + "/" + name).exists) path = dir + "/" + name;
    }
    if (path.empty()) return false;
    site_.files.replaceFile(path, bytes);
    if (site_.files.fileFailed()) {
      fail("league file for " + address +
           " not written: " + toolbox::errorText(site_.files.lastFileError()));
      return false;
    }
    // Our tables still waiting for dest: the new one holds the best ten of
    // all they held, so it takes their place and the queue of a board that
    // is down stays one file long.
    const std::optional<std::string> flowText = readFlowFile(fs_, flowPath);
    std::set<std::string> superseded;
    for (const std::string& named : pathsToSend(flowText.value_or(""))) {
      if (named.size() == dir.size() + 13 && named.starts_with(dir + "/") &&
          isLeagueFileName(std::string_view(named).substr(dir.size() + 1))) {
        superseded.insert(named);
      }
    }
    if (superseded.empty()) {
      if (!appendFlowLine(fs_, flowPath, "^" + path, &error)) {
        fs_.remove(path, nullptr);
        fail("flow file for " + address + " not written: " + conditionText(error));
        return false;
      }
      return true;
    }
    // Written whole and renamed into place under the flag, so that the
    // mailer finds the old lines or the new ones; the files they named go
    // after (a kill between leaves them as strays for the next run).
    std::string text = flowTextWithout(*flowText, superseded);
    if (!text.empty() && !text.ends_with('\n')) text += '\n';
    site_.files.replaceFile(flowPath, text + "^" + path + "\n");
    if (site_.files.fileFailed()) {
      fs_.remove(path, nullptr);
      fail("flow file for " + address +
           " not written: " + toolbox::errorText(site_.files.lastFileError()));
      return false;
    }
    for (const std::string& old : superseded) fs_.remove(old, nullptr);
    return true;
  }

  // The text of this installation's busy flags. Only its exchange, which
  // holds the score lock while it runs, makes flags with it: one found
  // while the lock is held was left by a run killed while it held it.
  std::string flagOwner() const { return "talvenik-league " + site_.programDir + "\n"; }

  const LeagueSite& site_;
  const LeagueConfig& config_;
  puzzle::ScoreTables& tables_;
  platform::FileSystem& fs_;
  LeagueState state_;
  ExchangeReport report_;
};

}  // namespace

bool isLeagueFileName(std::string_view name) {
  if (name.size() != 12 || !endsWithLeagueExtension(name)) return false;
  return std::all_of(name.begin(), name.begin() + 8, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
  });
}

uint32_t tableDigest(const std::vector<std::string>& table) {
  std::string joined;
  for (const std::string& record : table) joined += record + "\n";
  return leagueChecksum(joined);
}

ExchangeReport exchangeWithLeague(const LeagueSite& site, const LeagueConfig& config,
                                  puzzle::ScoreTables& tables, bool sendAnyway) {
  return Exchange(site, config, tables).run(sendAnyway);
}

void takePartInLeague(const LeagueSite& site, puzzle::ScoreTables& tables) {
  if (!hasLeagueConfig(site.files, site.programDir)) return;
  const LeagueConfigRead read = readLeagueConfig(site.files, site.programDir);
  if (!read.config) {
    logLeagueProblem(site, problemText(read.problems.front()) + "; no league exchange");
    return;
  }
  exchangeWithLeague(site, *read.config, tables, false);
}

void logLeagueProblem(const LeagueSite& site, const std::string& text) {
  const platform::LocalTime now = site.platform.localTime();
  const std::string line = platform::dateText(now) + " " + platform::timeText(now) + " [" +
                           site.nodeTag + "]: [LEAGUE] " + text;
  toolbox::FileLayer& files = site.files;
  const std::string log = site.programDir + installation::kErrorLog;
  const int handle = files.openOrCreateFile(log, toolbox::kReadWriteAccess, toolbox::kDenyNone);
  toolbox::FileErrorCode failure = files.lastFileError();
  if (handle >= 0) {
    files.appendBlock(handle, line + "\r\n");
    failure = files.lastFileError();
    files.closeFile(handle);
  }
  if (failure != 0) {
    site.platform.writeStandardError(
        line + " (not stored in ERROR.LOG: " + toolbox::errorText(failure) + ")\n");
  }
}

}  // namespace talvenik::league
