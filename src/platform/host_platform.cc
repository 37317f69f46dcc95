#include "platform/host_platform.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace talvenik::platform {

namespace {

std::string currentDirectory() {
  std::string buffer(4096, '\0');
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return "";
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return buffer;
}

// The program file as started: argv[0] made absolute without resolving
// symlinks, so that a link to the binary keeps the link's directory.
std::string programPathFrom(const std::string& argv0) {
  if (argv0.empty()) return "";
  if (argv0.find('/') != std::string::npos) {
    if (argv0[0] == '/') return argv0;
    return currentDirectory() + "/" + argv0;
  }
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + argv0;
    if (access(candidate.c_str(), X_OK) == 0) {
      return candidate[0] == '/' ? candidate : currentDirectory() + "/" + candidate;
    }
    start = end + 1;
  }
  return argv0;
}

Micros monotonicMicros() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return Micros{ts.tv_sec} * 1000000 + ts.tv_nsec / 1000;
}

// True when a line setting could put the caller on the door's own terminal,
// so that the sysop's screen must not be drawn there.
bool lineMayUseOwnTerminal() {
  struct stat in {};
  const bool stdinIsTty = isatty(STDIN_FILENO) && fstat(STDIN_FILENO, &in) == 0;
  for (int n = 0; n <= 4; ++n) {
    const char* value = std::getenv(("TALVENIK_COM" + std::to_string(n)).c_str());
    if (value == nullptr) continue;
    std::string lineName = value;
    if (lineName.rfind("telnet:", 0) == 0) lineName = lineName.substr(7);
    if (lineName == "stdio" || lineName == "fd:0" || lineName == "fd:1" || lineName == "fd:2")
      return true;
    struct stat device {};
    if (stdinIsTty && !lineName.empty() && lineName[0] == '/' &&
        stat(lineName.c_str(), &device) == 0 && S_ISCHR(device.st_mode) &&
        device.st_rdev == in.st_rdev) {
      return true;
    }
  }
  return false;
}

}  // namespace

// Forwards to the host line and lets the platform know which descriptors to
// wait on while the line is open.
class HostPlatform::TrackedLine : public Line {
 public:
  TrackedLine(HostPlatform* owner, std::unique_ptr<Line> line)
      : owner_(owner), line_(std::move(line)) {}
  ~TrackedLine() override { owner_->forget(this); }

  size_t receive(uint8_t* buffer, size_t max) override { return line_->receive(buffer, max); }
  bool transmitReady() override { return line_->transmitReady(); }
  bool transmit(uint8_t byte) override { return line_->transmit(byte); }
  bool takesRuns() const override { return line_->takesRuns(); }
  size_t transmitRun(const uint8_t* data, size_t n) override { return line_->transmitRun(data, n); }
  bool carrierPresent() override { return line_->carrierPresent(); }
  bool clearToSend() override { return line_->clearToSend(); }
  void setRequestToSend(bool on) override { line_->setRequestToSend(on); }
  bool requestToSend() const override { return line_->requestToSend(); }
  bool applySettings(const LineSettings& s) override { return line_->applySettings(s); }
  std::optional<LineSettings> currentSettings() override { return line_->currentSettings(); }
  int waitDescriptor() const override { return line_->waitDescriptor(); }

  // Set once a wait has ended on this line's loss of carrier. A line whose
  // far end is gone reports a hang-up or end of file at once on every poll;
  // it ends one wait, and is not waited on again until the carrier is back,
  // or a loop that does not look at the carrier would spin.
  bool lossReported = false;

 private:
  HostPlatform* owner_;
  std::unique_ptr<Line> line_;
};

HostPlatform::HostPlatform(std::string argv0)
    : programPath_(programPathFrom(argv0)), files_(newPosixFileSystem()) {}

HostPlatform::~HostPlatform() = default;

LocalTime HostPlatform::localTime() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm parts{};
  localtime_r(&ts.tv_sec, &parts);
  LocalTime t;
  t.year = parts.tm_year + 1900;
  t.month = parts.tm_mon + 1;
  t.day = parts.tm_mday;
  t.hour = parts.tm_hour;
  t.minute = parts.tm_min;
  t.second = std::min(parts.tm_sec, 59);
  t.microsecond = static_cast<int>(ts.tv_nsec / 1000);
  return t;
}

Micros HostPlatform::now() { return monotonicMicros(); }

void HostPlatform::pollUntil(Micros deadline, Line* writable) {
  std::vector<pollfd> fds;
  const int keyboard = console().waitDescriptor();
  if (keyboard >= 0) fds.push_back({keyboard, POLLIN, 0});
  const size_t firstLine = fds.size();
  std::vector<TrackedLine*> polled;
  for (TrackedLine* line : lines_) {
    const int fd = line->waitDescriptor();
    if (fd < 0) continue;
    if (line->carrierPresent()) {
      line->lossReported = false;
    } else {
      if (line->lossReported) continue;
      // The loss is news: this wait ends at once.
      line->lossReported = true;
      return;
    }
    short events = POLLIN | POLLRDHUP;
    if (line == writable) events |= POLLOUT;
    fds.push_back({fd, events, 0});
    polled.push_back(line);
  }
  const Micros left = std::max<Micros>(0, deadline - now());
  timespec timeout{static_cast<time_t>(left / 1000000), static_cast<long>(left % 1000000) * 1000};
  // A signal (SIGHUP, a terminal resize) ends the wait early, as it should.
  if (ppoll(fds.data(), fds.size(), &timeout, nullptr) <= 0) return;
  for (size_t i = 0; i < polled.size(); ++i) {
    if (fds[firstLine + i].revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)) {
      polled[i]->lossReported = true;
    }
  }
}

void HostPlatform::wait(Micros deadline) { pollUntil(deadline, nullptr); }

void HostPlatform::waitWritable(Line& line, Micros deadline) {
  if (line.transmitReady() || !line.carrierPresent()) return;
  pollUntil(deadline, &line);
}

void HostPlatform::sleepFor(Micros duration) {
  if (duration <= 0) return;
  timespec ts{static_cast<time_t>(duration / 1000000),
              static_cast<long>(duration % 1000000) * 1000};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

Console& HostPlatform::console() {
  if (!console_) {
    HostConsoleOptions options;
    if (const char* screen = std::getenv("TALVENIK_SCREEN")) options.screenFile = screen;
    options.terminalAllowed = !lineMayUseOwnTerminal();
    console_ = newHostConsole(options);
  }
  return *console_;
}

std::unique_ptr<Line> HostPlatform::openLine(const std::string& lineName, LineOpenError* error) {
  std::unique_ptr<Line> line = openHostLine(lineName, error);
  if (!line) return nullptr;
  auto tracked = std::make_unique<TrackedLine>(this, std::move(line));
  lines_.push_back(tracked.get());
  return tracked;
}

void HostPlatform::forget(TrackedLine* line) { std::erase(lines_, line); }

std::optional<std::string> HostPlatform::environment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

HandleKind HostPlatform::inheritedHandle(int fd) {
  struct stat st {};
  if (fd < 0 || fcntl(fd, F_GETFD) < 0 || fstat(fd, &st) != 0) return HandleKind::kNotOpen;
  if (S_ISSOCK(st.st_mode)) return HandleKind::kSocket;
  if (isatty(fd)) return HandleKind::kTerminal;
  return HandleKind::kOther;
}

uint32_t HostPlatform::entropy() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<uint32_t>(ts.tv_nsec) ^ static_cast<uint32_t>(ts.tv_sec) ^
         (static_cast<uint32_t>(getpid()) << 16);
}

}  // namespace talvenik::platform
