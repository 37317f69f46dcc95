// Three installations of a league on one machine, each with Debian's binkd
// as its mailer on a port chosen free at run time, in a star with B the
// hub; each mailer polls every second and runs talvenik-league import on
// every league file it receives. For the end-to-end test and the bench.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "installation/score_lock.h"
#include "league/ftn_address.h"
#include "league/outbound.h"
#include "platform/host_platform.h"
#include "puzzle/score_file.h"
#include "session/door.h"
#include "session/publish_scores.h"
#include "session/return_to_board.h"
#include "toolbox/file_layer.h"

namespace talvenik::tests {

inline constexpr char kBinkd[] = "/usr/sbin/binkd";
inline constexpr char kLeagueScoreKey[] = "Tv8#kQ2mZ";

inline std::string leagueFileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether done() came true within limit, asked every 20 ms.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

class LeagueBoards {
 public:
  struct Board {
    std::string name;       // a, b, c
    std::string address;    // FTN
    std::string boardName;  // TALVENIK.CFG line 1
    int port = 0;
    pid_t mailer = -1;
  };

  // The boards' installations under root, made from the default files in
  // buildDir; leagueTool is talvenik-league, for the mailers' exec lines.
  LeagueBoards(std::filesystem::path root, std::string buildDir, std::string leagueTool)
      : root_(std::move(root)), build_(std::move(buildDir)), tool_(std::move(leagueTool)) {
    for (Board& board : boards_) board.port = freePort();
    for (Board& board : boards_) install(board);
  }
  ~LeagueBoards() {
    for (Board& board : boards_) stopMailer(board.name);
  }

  static bool mailerInstalled() { return ::access(kBinkd, X_OK) == 0; }

  std::filesystem::path home(const std::string& name) const { return root_ / name; }
  Board& board(const std::string& name) {
    for (Board& b : boards_) {
      if (b.name == name) return b;
    }
    throw std::logic_error("no board " + name);
  }

  // Starts the board's binkd; false when it does not listen within 10 s,
  // or exits (its port was taken by another program after it was chosen).
  bool startMailer(const std::string& name) {
    Board& b = board(name);
    const std::string config = (home(name) / "binkd.cfg").string();
    const std::string out = (home(name) / "binkd.out").string();
    b.mailer = ::fork();
    if (b.mailer == 0) {
      std::freopen(out.c_str(), "a", stdout);
      std::freopen(out.c_str(), "a", stderr);
      ::execl(kBinkd, kBinkd, config.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Something listens on the port; binkd's log tells whether it is binkd.
    const std::string listens = "servmgr listen on *:" + std::to_string(b.port) + "\n";
    const bool up = eventually(
        [&] {
          return exited(b) ||
                 (listening(b.port) &&
                  leagueFileText(home(name) / "binkd.log").find(listens) != std::string::npos);
        },
        std::chrono::seconds(10));
    return up && !exited(b);
  }

  void stopMailer(const std::string& name) {
    Board& b = board(name);
    if (b.mailer <= 0) return;
    ::kill(b.mailer, SIGTERM);
    ::waitpid(b.mailer, nullptr, 0);
    b.mailer = -1;
    // Its session processes end with it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }

  // The door's publishing on the host after a game: a win in seconds; or,
  // with clientTable, a quit after a client's table came in. Empty, or why
  // publishing ended the session.
  std::string publish(const std::string& name, const std::string& caller, int32_t seconds,
                      const std::vector<std::string>& clientTable = {}) {
    platform::HostPlatform host((home(name) / "talvenik").string());
    session::Door door(host);
    door.programDir = home(name).string() + "/";
    door.drop.commSpec = "LOCAL";
    door.drop.nodeTag = "001";
    door.drop.callerName = caller;
    door.config.boardName = board(name).boardName;
    door.config.bulletinFiles = {(home(name) / "B1.ANS").string(), (home(name) / "B2.TXT").string(),
                                 (home(name) / "B3.TXT").string()};
    door.scores = puzzle::readScoreFile(leagueFileText(home(name) / "UTIL5.TB"), kLeagueScoreKey);
    try {
      if (clientTable.empty()) {
        session::publishScores(door, session::WonIn{seconds});
      } else {
        puzzle::mergeRecords(door.scores.table, clientTable);
        session::publishScores(door);
      }
    } catch (const session::SessionEnded& end) {
      return end.message;
    }
    return "";
  }

  // Files (name, bytes) put by hand into board from's outbound for board
  // to, and named in its flow file in one write, as a writer of the
  // installation does: under from's score lock, so that a league run in
  // progress there does not take them for a killed run's strays or its own
  // tables waiting, and under to's busy flag, so that the mailer, which
  // holds it for a session, never drops a line it did not read. False when
  // the lock or the flag was not had within 30 s.
  bool queueByHand(const std::string& from, const std::string& to,
                   const std::vector<std::pair<std::string, std::string>>& files) {
    platform::HostPlatform host((home(from) / "talvenik").string());
    toolbox::FileLayer layer(host.files());
    installation::ScoreLock lock(layer, host, home(from).string() + "/");
    if (lock.fault()) return false;
    const auto self = league::parseFtnAddress(board(from).address);
    const auto dest = league::parseFtnAddress(board(to).address);
    const std::string outbound = (home(from) / "out").string();
    std::unique_ptr<league::BusyFlag> flag;
    const bool held = eventually([&] {
      flag = std::make_unique<league::BusyFlag>(
          host.files(), league::busyFlag(outbound, self->zone, *dest), "queued by hand\n");
      return flag->held();
    });
    if (!held) return false;
    // Outside the outbound: a later export of from's would take league files
    // in its flow directory for its own tables still waiting, and put its
    // newest in their place.
    const std::filesystem::path crafted = home(from) / "crafted";
    std::filesystem::create_directories(crafted);
    std::string lines;
    for (const auto& [name, bytes] : files) {
      write(crafted / name, bytes);
      lines += "^" + (crafted / name).string() + "\n";
    }
    std::ofstream(league::flowFile(outbound, self->zone, *dest), std::ios::app | std::ios::binary)
        << lines;
    return true;
  }

  std::vector<std::string> table(const std::string& name) const {
    return puzzle::readScoreFile(leagueFileText(home(name) / "UTIL5.TB"), kLeagueScoreKey).table;
  }
  bool holds(const std::string& name, const std::string& record) const {
    const auto t = table(name);
    return std::find(t.begin(), t.end(), record) != t.end();
  }

 private:
  // A TCP port no one listens on now.
  static int freePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(s);
    return ntohs(address.sin_port);
  }

  // Whether the board's mailer has ended (then it is waited for).
  static bool exited(Board& b) {
    if (b.mailer <= 0) return true;
    if (::waitpid(b.mailer, nullptr, WNOHANG) != b.mailer) return false;
    b.mailer = -1;
    return true;
  }

  static bool listening(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool up = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(s);
    return up;
  }

  // The links of the star: A-B and B-C, each with its own password.
  static bool linked(const Board& x, const Board& y) {
    return x.name != y.name && (x.name == "b" || y.name == "b");
  }
  static std::string password(const Board& x, const Board& y) {
    return "pw" + (x.name < y.name ? x.name + y.name : y.name + x.name);
  }

  void write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

  void install(const Board& board) {
    namespace fs = std::filesystem;
    const fs::path h = home(board.name);
    for (const char* sub : {"out", "in", "in-unprotected", "partial"}) {
      fs::create_directories(h / sub);
    }
    for (const auto& entry : fs::directory_iterator(build_)) {
      const std::string name = entry.path().filename().string();
      if (entry.is_regular_file() && (name.starts_with("UTIL") || name.ends_with(".PUZ"))) {
        fs::copy_file(entry.path(), h / name, fs::copy_options::overwrite_existing);
      }
    }
    write(h / "UTIL5.TB", puzzle::encodeScoreFile(puzzle::freshScoreTables(), kLeagueScoreKey));
    write(h / "TALVENIK.CFG", board.boardName + "\r\n\r\n\r\n0\r\n" + (h / "B1.ANS").string() +
                                  "\r\n" + (h / "B2.TXT").string() + "\r\n" +
                                  (h / "B3.TXT").string() + "\r\n\r\n");
    std::string league = "# " + board.boardName + "\nleague PUZ\naddress " + board.address +
                         "\noutbound " + (h / "out").string() + "\ninbound " + (h / "in").string() +
                         "\n";
    std::string binkd =
        "domain fidonet " + (h / "out").string() + " 2\naddress " + board.address +
        "@fidonet\nsysname \"" + board.boardName +
        "\"\nsysop \"Sysop\"\nlocation \"Test\"\nnodeinfo 115200,TCP,BINKP\niport " +
        std::to_string(board.port) + "\nlog " + (h / "binkd.log").string() +
        "\nloglevel 4\nconlog 0\npid-file " + (h / "binkd.pid").string() + "\ninbound " +
        (h / "in").string() + "\ninbound-nonsecure " + (h / "in-unprotected").string() +
        "\ntemp-inbound " + (h / "partial").string() + "\nrescan-delay 1\ncall-delay 1\nexec \"" +
        tool_ + " import " + h.string() + "\" *.tbl\n";
    for (const Board& other : boards_) {
      if (other.name == board.name) continue;
      const bool link = linked(board, other);
      league += "board " + other.address + (link ? " send\n" : "\n");
      if (link) {
        binkd += "node " + other.address + "@fidonet 127.0.0.1:" + std::to_string(other.port) +
                 " " + password(board, other) + "\n";
      }
    }
    write(h / "LEAGUE.CFG", league);
    write(h / "binkd.cfg", binkd);
  }

  std::filesystem::path root_;
  std::string build_;
  std::string tool_;
  std::vector<Board> boards_ = {{"a", "2:5020/100", "Board A"},
                                {"b", "2:5020/200", "Board B Hub"},
                                {"c", "2:5020/300", "Board C"}};
};

}  // namespace talvenik::tests
