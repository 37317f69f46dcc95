// The built talvenik-client in a real terminal (tmux) against a board that
// is a socket of this test: whichever way it ends, the caller's terminal
// settings are what they were before.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "puzzle/activation_box.h"
#include "tests/door_process.h"
#include "tests/tmux_pane.h"

namespace talvenik::tests {
namespace {

std::string run(const std::string& command) { return runCommand(command); }
std::string contents(const std::filesystem::path& path) { return fileContents(path.string()); }

bool waitForFile(const std::filesystem::path& path, milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (std::filesystem::exists(path) && !contents(path).empty()) return true;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return false;
}

// A board: a listening socket on the loopback; the client calls it in a
// tmux pane of its own between two readings of stty -a.
class ClientTerminalTest : public testing::Test {
 protected:
  void SetUp() override {
    if (system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    dir_ = std::filesystem::temp_directory_path() /
           ("talvenik-client-" + std::to_string(getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    sockaddr_in address{};
    listener_ = listenOnLoopback(&address);
    const std::string d = dir_.string();
    // In the background only to learn its id: its input is the terminal
    // all the same, and it stays in the terminal's foreground group.
    const std::string script =
        "stty -a > " + d + "/before; " + (buildDir() / "talvenik-client").string() +
        " --data-directory " + d + " 127.0.0.1:" + std::to_string(ntohs(address.sin_port)) +
        " < /dev/tty 2> " + d + "/errors & echo \\$! > " + d + "/pid; wait \\$!; echo \\$? > " + d +
        "/status; stty -a > " + d + "/after";
    socket_ = "talvenik-client-test-" + std::to_string(getpid());
    run("tmux -L " + socket_ + " -f /dev/null new-session -d -x 80 -y 25 " +
        "\"env TERM=tmux-256color LC_ALL=C.UTF-8 sh -c '" + script + "'; sleep 30\"");
    pollfd p{listener_, POLLIN, 0};
    ASSERT_EQ(1, poll(&p, 1, 10000)) << "the client never called";
    board_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(board_, 0);
    // The client is up once it answers the board's telnet offers.
    const std::string hello = "\xFF\xFB\x01Welcome to the board\r\n";
    ASSERT_EQ(static_cast<ssize_t>(hello.size()), write(board_, hello.data(), hello.size()));
    char buffer[256];
    ASSERT_EQ(1, poll(&(p = pollfd{board_, POLLIN, 0}), 1, 10000));
    ASSERT_GT(read(board_, buffer, sizeof buffer), 0);
    waitForScreen("Welcome to the board");
  }

  void TearDown() override {
    if (!socket_.empty()) run("tmux -L " + socket_ + " kill-server 2>/dev/null");
    if (board_ >= 0) close(board_);
    if (listener_ >= 0) close(listener_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  void waitForScreen(const std::string& text) {
    for (int i = 0; i < 250; ++i) {
      if (run("tmux -L " + socket_ + " capture-pane -p").find(text) != std::string::npos) return;
      std::this_thread::sleep_for(milliseconds(20));
    }
    FAIL() << "never shown: " << text;
  }

  pid_t clientPid() {
    if (!waitForFile(dir_ / "pid", milliseconds(5000))) return -1;
    return static_cast<pid_t>(std::atoi(contents(dir_ / "pid").c_str()));
  }

  // Once the client has ended: its status and whether stty reads as before.
  void expectTerminalAsBefore(const std::string& status) {
    ASSERT_TRUE(waitForFile(dir_ / "after", milliseconds(10000))) << "the client did not end";
    EXPECT_EQ(status + "\n", contents(dir_ / "status"));
    EXPECT_EQ(contents(dir_ / "before"), contents(dir_ / "after"));
  }

  // Reads what the client sends until it holds text; false after the time.
  bool readUntil(const std::string& text, milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    std::string got;
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{board_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buffer[256];
      const ssize_t n = read(board_, buffer, sizeof buffer);
      if (n <= 0) return false;
      got.append(buffer, static_cast<size_t>(n));
      if (got.find(text) != std::string::npos) return true;
    }
    return false;
  }

  void send(const std::string& bytes) {
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), write(board_, bytes.data(), bytes.size()));
  }

  std::filesystem::path dir_;
  std::string socket_;
  int listener_ = -1;
  int board_ = -1;
};

TEST_F(ClientTerminalTest, CtrlBracketLeaves) {
  run("tmux -L " + socket_ + " send-keys C-]");
  expectTerminalAsBefore("0");
}

TEST_F(ClientTerminalTest, CtrlBracketLeavesInsideTheDoorsTransfer) {
  // The board plays the door up to the client's score file, then falls
  // silent after "rec": the client waits for the door's first request.
  send("\x0c\r\n" + puzzle::activationBoxSignature() + "\r\n");
  ASSERT_TRUE(readUntil("TBOXRUN", milliseconds(10000)));
  send("TBOXGO0.1\xE1");
  ASSERT_TRUE(readUntil("ver", milliseconds(10000)));
  send("Test BBS" + std::string(17, ' '));
  ASSERT_TRUE(readUntil("bbs", milliseconds(10000)));
  send("SYNCH");
  ASSERT_TRUE(readUntil("send", milliseconds(10000)));
  send("rec");
  std::this_thread::sleep_for(milliseconds(300));
  run("tmux -L " + socket_ + " send-keys C-]");
  ASSERT_TRUE(waitForFile(dir_ / "after", milliseconds(3000))) << "the client did not leave";
  expectTerminalAsBefore("0");
}

TEST_F(ClientTerminalTest, TheBoardHangingUpEndsIt) {
  close(board_);
  board_ = -1;
  expectTerminalAsBefore("0");
  EXPECT_EQ("talvenik-client: The board hung up.\n", contents(dir_ / "errors"));
}

TEST_F(ClientTerminalTest, AnInterruptPutsTheTerminalBack) {
  const pid_t client = clientPid();
  ASSERT_GT(client, 0);
  kill(client, SIGINT);  // as Ctrl-C does where a terminal makes it a signal
  expectTerminalAsBefore("0");
}

TEST_F(ClientTerminalTest, ACrashPutsTheTerminalBack) {
  const pid_t client = clientPid();
  ASSERT_GT(client, 0);
  // SIGABRT, as a failed check or std::terminate raises it (a sanitizer
  // build keeps SIGSEGV for its own report).
  kill(client, SIGABRT);
  expectTerminalAsBefore(std::to_string(128 + SIGABRT));
}

// The client started with a command line that ends before any call is
// made, in a home of its own: what it says, its status, and that it leaves
// no data directory behind.
TEST(ClientCommandLineTest, AnswersAndFailuresSayWhatHappenedAndStoreNothing) {
  const std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("talvenik-client-home-" + std::to_string(getpid()));
  std::filesystem::create_directories(home);
  // A port nothing listens on: one the loopback handed out, closed again.
  sockaddr_in address{};
  close(listenOnLoopback(&address));
  const std::string closed = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  // An unknown host only reads as such where the resolver says so (with no
  // name server at all it cannot).
  addrinfo* found = nullptr;
  const int lookup = getaddrinfo("nohost.invalid", "23", nullptr, &found);
  if (lookup == 0) freeaddrinfo(found);
  const bool resolverAnswers = lookup == EAI_NONAME || lookup == EAI_NODATA;
  struct Case {
    std::string args;
    std::string out;
    std::string errors;
    int status;
  };
  const Case cases[] = {
      {"--version", "talvenik-client " TALVENIK_VERSION "\n", "", 0},
      {closed, "",
       "talvenik-client: cannot call 127.0.0.1 port " + closed.substr(10) +
           ": nothing answers there\n",
       1},
      {"nohost.invalid", "",
       "talvenik-client: cannot call nohost.invalid port 23: host not found\n", 1},
      {"--speed 12", "",
       "talvenik-client: the speed must be a number from 300 to 115200\n"
       "(talvenik-client --help tells more)\n",
       2},
  };
  for (const Case& c : cases) {
    if (c.args == "nohost.invalid" && !resolverAnswers) continue;
    const std::string d = home.string();
    const std::string status =
        run("cd " + d + " && env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME=" + d + " " +
            (buildDir() / "talvenik-client").string() + " " + c.args + " > " + d + "/out 2> " + d +
            "/errors < /dev/null; echo $?");
    EXPECT_EQ(std::to_string(c.status) + "\n", status) << c.args;
    EXPECT_EQ(c.out, contents(home / "out")) << c.args;
    EXPECT_EQ(c.errors, contents(home / "errors")) << c.args;
    EXPECT_FALSE(std::filesystem::exists(home / ".local/share/talvenik")) << c.args;
  }
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
}

}  // namespace
}  // namespace talvenik::tests
