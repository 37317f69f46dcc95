// Lines that are byte streams: the door's standard input and output, an
// inherited descriptor, a TCP connection. A stream that turns out to be a
// terminal is driven as one, since it needs its echo and line editing off.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/line_posix.h"

namespace talvenik::platform {

namespace {

bool isPlainFile(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
}

void setError(LineOpenError* error, LineOpenError value) {
  if (error) *error = value;
}

// Connects without blocking past the limit, so that an unanswered address
// cannot stall the door's start. On failure *refused tells a refusal from no
// answer at all.
int connectWithin(const addrinfo& address, Micros limit, bool* refused) {
  const int fd = socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                        address.ai_protocol);
  if (fd < 0) return -1;
  if (connect(fd, address.ai_addr, address.ai_addrlen) == 0) return fd;
  int failure = errno;
  if (failure == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int ready;
    do {
      ready = poll(&p, 1, static_cast<int>(limit / 1000));
    } while (ready < 0 && errno == EINTR);
    socklen_t size = sizeof failure;
    failure = ETIMEDOUT;
    if (ready == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &size) == 0 && failure == 0) {
      return fd;
    }
  }
  if (failure == ECONNREFUSED) *refused = true;
  close(fd);
  return -1;
}

}  // namespace

std::unique_ptr<Line> openStdioLine(LineOpenError* error) {
  if (fcntl(STDIN_FILENO, F_GETFL) < 0 || fcntl(STDOUT_FILENO, F_GETFL) < 0) {
    setError(error, LineOpenError::kNoDevice);
    return nullptr;
  }
  if (isPlainFile(STDIN_FILENO)) {
    setError(error, LineOpenError::kNotALine);
    return nullptr;
  }
  setError(error, LineOpenError::kNone);
  if (isatty(STDIN_FILENO)) return adoptTerminalLine(STDIN_FILENO, STDOUT_FILENO);
  return std::make_unique<DescriptorLine>(STDIN_FILENO, STDOUT_FILENO, /*owned=*/false);
}

std::unique_ptr<Line> openInheritedLine(int fd, LineOpenError* error) {
  if (fd < 0 || fcntl(fd, F_GETFL) < 0) {
    setError(error, LineOpenError::kNoDevice);
    return nullptr;
  }
  if (isPlainFile(fd)) {
    setError(error, LineOpenError::kNotALine);
    return nullptr;
  }
  setError(error, LineOpenError::kNone);
  if (isatty(fd)) return adoptTerminalLine(fd, fd);
  return std::make_unique<DescriptorLine>(fd, fd, /*owned=*/false);
}

std::unique_ptr<Line> openTcpLine(const std::string& host, const std::string& port,
                                  LineOpenError* error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (const int failure = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); failure != 0) {
    const bool unknown = failure == EAI_NONAME || failure == EAI_NODATA;
    const bool noLookup = failure == EAI_AGAIN || failure == EAI_FAIL;
    setError(error, unknown    ? LineOpenError::kNoSuchHost
                    : noLookup ? LineOpenError::kNoLookup
                               : LineOpenError::kNoDevice);
    return nullptr;
  }
  int fd = -1;
  bool refused = false;
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    fd = connectWithin(*a, kConnectMicros, &refused);
  }
  freeaddrinfo(found);
  if (fd < 0) {
    setError(error, refused ? LineOpenError::kRefused : LineOpenError::kNoAnswer);
    return nullptr;
  }
  // Keepalive finds a caller whose connection died without a word.
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  setError(error, LineOpenError::kNone);
  return std::make_unique<DescriptorLine>(fd, fd, /*owned=*/true);
}

}  // namespace talvenik::platform
