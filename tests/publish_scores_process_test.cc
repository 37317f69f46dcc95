// Several door processes publishing into one installation, as the nodes of a
// board do, on the real host: none loses another's times, and one killed
// while it publishes leaves a score file that holds every time stored before.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/host_platform.h"
#include "platform/scratch_directory.h"
#include "puzzle/score_file.h"
#include "session/door.h"
#include "session/publish_scores.h"
#include "session/return_to_board.h"

namespace talvenik::tests {
namespace {

constexpr char kKey[] = "Tv8#kQ2mZ";

int64_t monotonicMicros() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1'000'000 + t.tv_nsec / 1000;
}

class PublishProcessTest : public ::testing::Test, public platform::ScratchDirectory {
 public:
  void SetUp() override {
    std::string templ;
    for (int i = 0; i < 23; ++i) templ += "|" + std::string(76, ' ') + "|\r\n";
    for (const char* name : {"UTIL6.TB", "UTIL7.TB", "UTIL8.TB"}) writeFile(name, templ);
    writeFile("UTIL5.TB", puzzle::encodeScoreFile(puzzle::freshScoreTables(), kKey));
  }

  // In a child process: a local door of this installation that enters and
  // publishes one record per name, writing each name to the pipe once
  // publishScores has come back. Never returns.
  [[noreturn]] void publishInChild(int pipe, const std::vector<std::string>& names) {
    int status = 0;
    {
      platform::HostPlatform host(path("talvenik"));
      session::Door door(host);
      door.programDir = dir_.string() + "/";
      door.drop.commSpec = "LOCAL";
      door.drop.nodeTag = "001";
      door.config.boardName = "Test Board";
      door.config.bulletinFiles = {path("B1.ANS"), path("B2.TXT"), path("B3.TXT")};
      door.scores = puzzle::freshScoreTables();
      for (std::string name : names) {
        if (name.empty()) name = next();
        door.drop.callerName = name;
        try {
          session::publishScores(door, session::WonIn{0});
        } catch (const session::SessionEnded&) {
          status = 2;
          break;
        }
        const std::string line = name + "\n";
        if (write(pipe, line.data(), line.size()) != static_cast<ssize_t>(line.size())) status = 3;
      }
    }
    _exit(status);
  }

  // A name that sorts before every one made earlier, in any process.
  static std::string next() {
    char name[32];
    std::snprintf(name, sizeof name, "N%012lld",
                  static_cast<long long>(999'999'999'999 - monotonicMicros()));
    return name;
  }

  static std::vector<std::string> readLines(int pipe) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipe, buffer, sizeof buffer)) > 0) text.append(buffer, n);
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
      lines.push_back(text.substr(at, end - at));
    }
    return lines;
  }
};

TEST_F(PublishProcessTest, EightNodesPublishingAtOnceLoseNoTime) {
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  std::vector<pid_t> children;
  for (int node = 0; node < 8; ++node) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      publishInChild(fds[1], std::vector<std::string>(50));
    }
    children.push_back(pid);
  }
  close(fds[1]);
  std::vector<std::string> names = readLines(fds[0]);
  close(fds[0]);
  for (pid_t pid : children) {
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  ASSERT_EQ(400u, names.size());

  // The ten best of all 400 are in both tables, whoever wrote last.
  std::sort(names.begin(), names.end());
  const puzzle::ScoreTables disk = puzzle::readScoreFile(readFile("UTIL5.TB"), kKey);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(puzzle::makeScoreRecord(0, names[i], "Test Board"), disk.table[i]) << i;
    EXPECT_EQ(puzzle::makeLocalScoreRecord(0, names[i]), disk.localTable[i]) << i;
  }
  EXPECT_NE(std::string::npos, readFile("B2.TXT").find(names[0]));
}

TEST_F(PublishProcessTest, KilledWhilePublishingLeavesEveryStoredTime) {
  std::mt19937 random(20261223);
  for (int round = 0; round < 20; ++round) {
    SetUp();
    // Ten names, each better than the one before: all fit in the table.
    std::vector<std::string> names;
    for (int k = 0; k < 10; ++k) names.push_back("K" + std::to_string(999 - k));
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      publishInChild(fds[1], names);
    }
    close(fds[1]);
    usleep(static_cast<useconds_t>(random() % 40'000));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    const std::vector<std::string> stored = readLines(fds[0]);
    close(fds[0]);

    const std::string file = readFile("UTIL5.TB");
    ASSERT_EQ(1040u, file.size()) << "round " << round;
    const puzzle::ScoreTables disk = puzzle::readScoreFile(file, kKey);
    for (const std::string& name : stored) {
      const std::string record = puzzle::makeScoreRecord(0, name, "Test Board");
      EXPECT_NE(disk.table.end(), std::find(disk.table.begin(), disk.table.end(), record))
          << "round " << round << ": " << name;
    }
    // Every slot still reads: a record, or a placeholder never yet replaced.
    EXPECT_EQ(disk.table, puzzle::readScoreFile(puzzle::encodeScoreFile(disk, kKey), kKey).table);
  }
}

}  // namespace
}  // namespace talvenik::tests
