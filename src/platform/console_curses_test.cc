// The host console on a real terminal: tmux runs the probe program, and the
// tests compare what tmux's screen holds, not the calls that drew it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/host_platform.h"

namespace talvenik::platform {
namespace {

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

std::string shellQuoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A tmux server of its own, with 80 x 25 windows whose panes stay visible
// after their program has ended.
class Tmux {
 public:
  Tmux() {
    dir_ = "/tmp/talvenik-console-" + std::to_string(getpid());
    mkdir(dir_.c_str(), 0700);
    socket_ = "talvenik-test-" + std::to_string(getpid());
    std::ofstream(dir_ + "/tmux.conf") << "set -g remain-on-exit on\nset -g status off\n";
  }
  ~Tmux() {
    run(tmux() + " kill-server 2>/dev/null");
    run("rm -rf " + shellQuoted(dir_));
  }

  static bool available() { return system("command -v tmux >/dev/null 2>&1") == 0; }

  // Starts the probe in a window; returns its state file.
  std::string start(const std::string& name, const std::string& mode,
                    const std::string& after = "") {
    const std::string state = dir_ + "/" + name + ".state";
    std::string command = "env TERM=tmux-256color LC_ALL=C.UTF-8 " + shellQuoted(TALVENIK_PROBE) +
                          " " + mode + " " + shellQuoted(state);
    if (!after.empty()) command = "sh -c " + shellQuoted(command + "; " + after);
    run(tmux() + " -f " + shellQuoted(dir_ + "/tmux.conf") + " new-session -d -x 80 -y 25 -s " +
        name + " " + shellQuoted(command));
    return state;
  }

  std::string dir() const { return dir_; }
  std::string capture(const std::string& name, bool colours = true) {
    return run(tmux() + " capture-pane -p " + (colours ? "-e " : "") + "-t " + name);
  }
  std::string format(const std::string& name, const std::string& format) {
    std::string out = run(tmux() + " display-message -p -t " + name + " " + shellQuoted(format));
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  void keys(const std::string& name, const std::string& keys) {
    run(tmux() + " send-keys -t " + name + " " + keys);
  }
  // Waits (a few seconds at most) until the condition holds.
  static bool eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 500; ++i) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  bool ready(const std::string& state) {
    return eventually([&] { return readFile(state).find("ready") != std::string::npos; });
  }
  bool dead(const std::string& name) {
    return eventually([&] { return format(name, "#{pane_dead}") == "1"; });
  }

 private:
  std::string tmux() const { return "tmux -L " + socket_; }
  std::string dir_;
  std::string socket_;
};

class ConsoleTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Tmux::available()) GTEST_SKIP() << "tmux is not installed";
  }
  Tmux tmux_;
};

TEST_F(ConsoleTerminalTest, ChangedCellsDrawTheSamePictureAsAFullDraw) {
  const std::string full = tmux_.start("full", "full");
  const std::string diff = tmux_.start("diff", "diff");
  const std::string ansi = tmux_.start("ansi", "ansi");
  ASSERT_TRUE(tmux_.ready(full) && tmux_.ready(diff) && tmux_.ready(ansi));
  const std::string picture = tmux_.capture("full");
  EXPECT_TRUE(picture == tmux_.capture("diff"))
      << "a frame of changes shows what a full draw shows";
  EXPECT_TRUE(picture == tmux_.capture("ansi")) << "the curses console and the ANSI renderer agree";

  std::istringstream rows(tmux_.capture("full", false));
  std::vector<std::string> lines;
  for (std::string line; std::getline(rows, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 17u);
  EXPECT_EQ(0u, lines[16].rfind("  ╔══╗ Talvenik ■ ░▒▓█▀▄ ↑↓→←", 0)) << lines[16];
  EXPECT_NE(std::string::npos, lines[0].find("☺☺☻☻♥♥")) << lines[0];
  tmux_.keys("full", "q");
  tmux_.keys("diff", "q");
  EXPECT_TRUE(tmux_.dead("full"));
}

TEST_F(ConsoleTerminalTest, KeysArriveAsCharactersAndScanCodes) {
  const std::string state = tmux_.start("keys", "full");
  ASSERT_TRUE(tmux_.ready(state));
  for (const char* key : {"Up", "Down", "Left", "Right", "F1", "Home", "End", "PPage", "NPage",
                          "IC", "DC", "Escape", "a", "Enter", "2", "q"}) {
    tmux_.keys("keys", key);
    // ESC alone is a key once the short escape delay has passed.
    if (std::string(key) == "Escape") std::this_thread::sleep_for(std::chrono::milliseconds(120));
  }
  ASSERT_TRUE(tmux_.dead("keys"));
  EXPECT_EQ(
      "key 0 72\nkey 0 80\nkey 0 75\nkey 0 77\nkey 0 59\nkey 0 71\nkey 0 79\nkey 0 73\n"
      "key 0 81\nkey 0 82\nkey 0 83\nkey 27 0\nkey 97 0\nkey 13 0\nkey 50 0\nkey 113 0\n",
      readFile(state).substr(readFile(state).find('\n') + 1));
}

// The door parses numbers from its files with the C library; a sysop's
// locale with a decimal comma must not change how.
TEST_F(ConsoleTerminalTest, OnlyTheCharacterTypeFollowsTheLocale) {
  const std::string state = tmux_.start("locale", "locale");
  ASSERT_TRUE(tmux_.dead("locale"));
  EXPECT_EQ("numeric C\n", readFile(state));
}

// A mode of `stty -a` is set when its name appears without a leading "-".
bool modeSet(const std::string& modes, const std::string& name) {
  std::istringstream words(modes);
  for (std::string word; words >> word;) {
    if (word == name) return true;
  }
  return false;
}

TEST_F(ConsoleTerminalTest, TerminalIsRestoredAtExitAndOnSignals) {
  struct Case {
    const char* name;
    int signal;  // 0: a normal exit on the key q
  };
  const Case cases[] = {
      {"exit", 0}, {"term", SIGTERM}, {"int", SIGINT}, {"hup", SIGHUP}, {"quit", SIGQUIT}};
  for (const Case& c : cases) {
    // A shell runs the probe, then shows the terminal's modes and stays, so
    // that tmux still reports on a live pane.
    const std::string stty = tmux_.dir() + "/" + c.name + ".stty";
    const std::string state =
        tmux_.start(c.name, "full", "stty -a > " + shellQuoted(stty) + "; sleep 10");
    ASSERT_TRUE(tmux_.ready(state)) << c.name;
    EXPECT_EQ("1", tmux_.format(c.name, "#{alternate_on}")) << c.name;
    EXPECT_EQ("0", tmux_.format(c.name, "#{cursor_flag}")) << c.name;
    if (c.signal == 0) {
      tmux_.keys(c.name, "q");
    } else {
      const std::string text = readFile(state);
      kill(std::stoi(text.substr(text.find(' ') + 1)), c.signal);
    }
    ASSERT_TRUE(Tmux::eventually([&] {
      return readFile(stty).find("icanon") != std::string::npos;
    })) << c.name;
    EXPECT_EQ("0", tmux_.format(c.name, "#{alternate_on}")) << c.name;
    EXPECT_EQ("1", tmux_.format(c.name, "#{cursor_flag}")) << c.name;
    EXPECT_EQ("0", tmux_.format(c.name, "#{keypad_cursor_flag}")) << c.name;
    const std::string modes = readFile(stty);
    for (const char* mode : {"icanon", "echo", "isig", "icrnl", "opost"}) {
      EXPECT_TRUE(modeSet(modes, mode)) << c.name << ": " << mode;
    }
  }
}

TEST(HostConsole, ScreenFileHoldsTheLiveVideoMemory) {
  const std::string path = "/tmp/talvenik-screen-" + std::to_string(getpid());
  std::ofstream(path) << "left over from an earlier run, and too short";
  {
    HostConsoleOptions options;
    options.screenFile = path;
    options.terminalAllowed = false;
    std::unique_ptr<Console> console = newHostConsole(options);
    console->video().setCell(0, 'T', 0x1E);
    console->video().setCell(1999, 'b', 0x07);
    // Seen by another reader at once, without a present.
    const std::string bytes = readFile(path);
    ASSERT_EQ(4000u, bytes.size());
    EXPECT_EQ("T\x1e", bytes.substr(0, 2));
    EXPECT_EQ(" \x07", bytes.substr(2, 2)) << "a fresh screen of blanks";
    EXPECT_EQ("b\x07", bytes.substr(3998, 2));
    EXPECT_FALSE(console->readKey());
  }
  unlink(path.c_str());
}

}  // namespace
}  // namespace talvenik::platform
