#include "league/outbound.h"

#include <cstdio>

namespace talvenik::league {

namespace {

std::string hex(int value, int digits) {
  char text[9];
  std::snprintf(text, sizeof text, "%0*x", digits, static_cast<unsigned>(value));
  return text;
}

std::string nodeStem(const FtnAddress& dest) { return hex(dest.net, 4) + hex(dest.node, 4); }

// The flow file's path without its extension.
std::string flowStem(const std::string& outbound, int ownZone, const FtnAddress& dest) {
  const std::string dir = flowDirectory(outbound, ownZone, dest);
  return dir + "/" + (dest.point != 0 ? hex(dest.point, 8) : nodeStem(dest));
}

std::string zoneDirectory(const std::string& outbound, int ownZone, const FtnAddress& dest) {
  return dest.zone == ownZone ? outbound : outbound + "." + hex(dest.zone, 3);
}

bool makeIfMissing(platform::FileSystem& files, const std::string& path,
                   platform::FileError* error) {
  if (files.status(path).isDirectory) return true;
  platform::FileError made;
  if (files.makeDirectory(path, &made) || files.status(path).isDirectory) return true;
  if (error) *error = made;
  return false;
}

}  // namespace

std::string flowDirectory(const std::string& outbound, int ownZone, const FtnAddress& dest) {
  const std::string zone = zoneDirectory(outbound, ownZone, dest);
  return dest.point != 0 ? zone + "/" + nodeStem(dest) + ".pnt" : zone;
}

std::string flowFile(const std::string& outbound, int ownZone, const FtnAddress& dest) {
  return flowStem(outbound, ownZone, dest) + ".flo";
}

std::string busyFlag(const std::string& outbound, int ownZone, const FtnAddress& dest) {
  return flowStem(outbound, ownZone, dest) + ".bsy";
}

bool makeFlowDirectory(platform::FileSystem& files, const std::string& outbound, int ownZone,
                       const FtnAddress& dest, platform::FileError* error) {
  if (!makeIfMissing(files, zoneDirectory(outbound, ownZone, dest), error)) return false;
  return dest.point == 0 || makeIfMissing(files, flowDirectory(outbound, ownZone, dest), error);
}

BusyFlag::BusyFlag(platform::FileSystem& files, std::string path, const std::string& owner)
    : files_(files), path_(std::move(path)) {
  // The flag appears with its text or not at all: written under a name of
  // its own, then linked as the flag (which fails when one is there). A
  // flag made empty first could be left empty by a kill, and never known
  // as ours again.
  const std::string draft = path_ + kFlagDraft;
  files_.remove(draft, nullptr);  // a killed holder's
  // Made where nothing is: the outbound is shared with the mailer's group,
  // and a link planted at the draft's name is never written through.
  const int handle = files_.createExclusively(draft, &error_);
  if (handle >= 0) {
    const int64_t put =
        files_.write(handle, reinterpret_cast<const uint8_t*>(owner.data()), owner.size(), &error_);
    const bool written = files_.close(handle, &error_) && put == static_cast<int64_t>(owner.size());
    if (written && files_.linkNew(draft, path_, &error_)) held_ = true;
    files_.remove(draft, nullptr);
    if (held_ || error_.condition != platform::FileCondition::kInvalidFunction) return;
  }
  // A file system without links (or a draft refused): the flag is made
  // exclusively and its text written after.
  error_ = {};
  const int flag = files_.createExclusively(path_, &error_);
  if (flag < 0) return;
  held_ = true;
  files_.write(flag, reinterpret_cast<const uint8_t*>(owner.data()), owner.size(), nullptr);
  files_.close(flag, nullptr);
}

bool flagLeftBy(platform::FileSystem& files, const std::string& path, const std::string& owner) {
  const int handle =
      files.open(path, platform::OpenMode{platform::kReadAccess, platform::kDenyNone}, nullptr);
  if (handle < 0) return false;
  std::string text(owner.size() + 1, '\0');
  const int64_t got =
      files.read(handle, reinterpret_cast<uint8_t*>(text.data()), text.size(), nullptr);
  files.close(handle, nullptr);
  return got == static_cast<int64_t>(owner.size()) && text.compare(0, owner.size(), owner) == 0;
}

BusyFlag::~BusyFlag() {
  if (held_) files_.remove(path_, nullptr);
}

bool appendFlowLine(platform::FileSystem& files, const std::string& flowPath,
                    const std::string& line, platform::FileError* error) {
  platform::OpenMode mode;
  mode.access = platform::kReadWriteAccess;
  mode.createIfMissing = true;
  const int handle = files.openRefusingLinks(flowPath, mode, error);
  if (handle < 0) return false;
  // A last line another writer left without its LF would run into ours,
  // and the mailer would find neither file.
  std::string text = line + "\n";
  uint8_t last = '\n';
  if (files.seek(handle, -1, platform::SeekFrom::kEnd, nullptr) >= 0 &&
      files.read(handle, &last, 1, nullptr) == 1 && last != '\n') {
    text.insert(0, "\n");
  }
  const int64_t put =
      files.append(handle, reinterpret_cast<const uint8_t*>(text.data()), text.size(), error);
  bool ok = put == static_cast<int64_t>(text.size());
  if (!ok && put >= 0 && error && !error->failed())
    error->condition = platform::FileCondition::kShortWrite;
  ok = files.close(handle, ok ? error : nullptr) && ok;
  return ok;
}

bool isFlowFileName(std::string_view name) {
  if (name.size() < 5) return false;
  std::string tail(name.substr(name.size() - 4));
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return tail[0] == '.' && tail.substr(2) == "lo" &&
         std::string("fcdhi").find(tail[1]) != std::string::npos;
}

std::optional<std::string> readFlowFile(platform::FileSystem& files, const std::string& path) {
  platform::FileError error;
  const int handle =
      files.open(path, platform::OpenMode{platform::kReadAccess, platform::kDenyNone}, &error);
  if (handle < 0) {
    if (error.condition == platform::FileCondition::kFileNotFound ||
        error.condition == platform::FileCondition::kPathNotFound) {
      return std::string();
    }
    return std::nullopt;
  }
  std::string text;
  uint8_t buffer[4096];
  int64_t got;
  while (text.size() <= kFlowFileLimit &&
         (got = files.read(handle, buffer, sizeof buffer, &error)) > 0) {
    text.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(got));
  }
  files.close(handle, nullptr);
  if (error.failed() || text.size() > kFlowFileLimit) return std::nullopt;
  return text;
}

namespace {

// Calls take(line, path) for each line of the text, path empty for a line
// that names nothing still to be sent.
template <typename Take>
void forEachFlowLine(std::string_view text, Take take) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    const size_t next = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view line = text.substr(at, next - at);
    at = next;
    std::string_view path = line;
    if (path.ends_with('\n')) path.remove_suffix(1);
    if (path.ends_with('\r')) path.remove_suffix(1);
    if (!path.empty() && (path[0] == '~' || path[0] == '!')) path = {};
    if (!path.empty() && (path[0] == '^' || path[0] == '#' || path[0] == '-'))
      path.remove_prefix(1);
    take(line, path);
  }
}

}  // namespace

std::vector<std::string> pathsToSend(std::string_view flowText) {
  std::vector<std::string> paths;
  forEachFlowLine(flowText, [&](std::string_view, std::string_view path) {
    if (!path.empty()) paths.emplace_back(path);
  });
  return paths;
}

std::string flowTextWithout(std::string_view flowText, const std::set<std::string>& paths) {
  std::string kept;
  forEachFlowLine(flowText, [&](std::string_view line, std::string_view path) {
    if (path.empty() || !paths.contains(std::string(path))) kept += line;
  });
  return kept;
}

}  // namespace talvenik::league
