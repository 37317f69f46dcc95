// Every sysop's tool answers a wrong command line alike: one line saying what
// is wrong, a pointer to --help, status 2; --help prints the help and
// --version the version, status 0.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <map>
#include <string>

#include "platform/scratch_directory.h"

namespace talvenik::tools {
namespace {

// What one run of a tool left behind: exit status and both output streams. A status of -1 means
// that it did not exit by itself.
struct Outcome {
  int status = -1;
  std::string out, err;
};

Outcome run(const platform::ScratchDirectory& dir, const std::string& program,
            const std::string& args) {
  // The shell splits args at spaces, so "a b" reaches the tool as two arguments and "" as none.
  // Standard input is /dev/null, so a tool that read it would see its end at once and not hang the
  // test.
  const std::string command = program + " " + args + " >" + dir.path("out.txt") + " 2>" +
                              dir.path("err.txt") + " </dev/null";
  const int status = std::system(command.c_str());
  // Both files are read after the program has ended; the next run in the same directory overwrites
  // them.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, dir.readFile("out.txt"),
          dir.readFile("err.txt")};
}

// The tools by name, with the program each is built as.
const std::map<std::string, std::string>& tools() {
  // Built on the first call and kept, so the returned reference stays good. The key is the name a
  // tool must call itself in its messages, the value the path to run.
  static const std::map<std::string, std::string> programs = {
      {"talvenik-scores", TALVENIK_SCORES},
      {"talvenik-check", TALVENIK_CHECK},
      {"talvenik-picture", TALVENIK_PICTURE},
      {"talvenik-watch", TALVENIK_WATCH},
      {"talvenik-league", TALVENIK_LEAGUE}};
  return programs;
}

TEST(CommandLineTest, WrongCommandLinesSayWhatIsWrongInOneLine) {
  platform::ScratchDirectory dir;
  struct Case {
    std::string tool;
    std::string args;
    std::string wrong;
  };
  // wrong is the text between "TOOL: " and the line end. The path none is not created in the
  // scratch directory, so it serves as a missing directory.
  const Case cases[] = {
      {"talvenik-scores", "--drop 11", "N must be 1 to 10, not 11"},
      {"talvenik-scores", "--drop", "--drop needs N: N must be 1 to 10"},
      {"talvenik-scores", "--drop-local x", "N must be 1 to 10, not x"},
      {"talvenik-scores", "--sort", "unknown option --sort"},
      {"talvenik-scores", "a b", "one DIRECTORY only (b is one more)"},
      {"talvenik-check", "--verbose", "unknown option --verbose"},
      {"talvenik-check", "--node-dir", "--node-dir needs DIR"},
      {"talvenik-check", ". .", "one DIRECTORY only (. is one more)"},
      {"talvenik-check", dir.path("none"), dir.path("none") + " is not a directory"},
      {"talvenik-picture", "--fast a.png FIG4.PUZ", "unknown option --fast"},
      {"talvenik-picture", "a.png", "needs IMAGE and FIGn.PUZ"},
      {"talvenik-picture", "--png a.puz", "--png needs INPUT and OUT.png"},
      {"talvenik-picture", "--ans a.puz", "--ans needs INPUT and OUT.ANS"},
      {"talvenik-picture", "--ans a.puz A.ANS --title", "--title needs TEXT"},
      {"talvenik-watch", "", "needs FILE"},
      {"talvenik-watch", "-x", "unknown option -x"},
      {"talvenik-league", "", "needs a command: send, import or status"},
      {"talvenik-league", "post", "unknown command post (send, import or status)"},
      {"talvenik-league", "send -f", "unknown option -f"},
      {"talvenik-league", "status a b", "one DIRECTORY only (b is one more)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool + " " + c.args);
    // at() throws for a tool that is not in the map, so a mistyped name in the table fails the
    // test instead of running an empty command.
    const Outcome wrong = run(dir, tools().at(c.tool), c.args);
    EXPECT_EQ(2, wrong.status);
    EXPECT_EQ("", wrong.out);
    // The whole of standard error is compared, so an extra line fails too. "--drop 11" must give
    // "talvenik-scores: N must be 1 to 10, not 11" and then the pointer to --help.
    EXPECT_EQ(c.tool + ": " + c.wrong + "\nTry '" + c.tool + " --help' for how to use it.\n",
              wrong.err);
  }
  for (const auto& [tool, program] : tools()) {
    SCOPED_TRACE(tool);
    const Outcome help = run(dir, program, "--help");
    EXPECT_EQ(0, help.status);
    EXPECT_TRUE(help.out.starts_with("usage: " + tool)) << help.out;
    EXPECT_EQ("", help.err);
    const Outcome version = run(dir, program, "--version");
    EXPECT_EQ(0, version.status);
    EXPECT_EQ(tool + " " + TALVENIK_VERSION + "\n", version.out);
    EXPECT_EQ("", version.err);
  }
  // Each of the league's commands answers --help and --version too.
  for (const char* command : {"send", "import", "status"}) {
    // helpOrVersion() answers a lone argument, while "send --help" is two, so the loop above does
    // not cover this.
    EXPECT_TRUE(run(dir, TALVENIK_LEAGUE, std::string(command) + " --help")
                    .out.starts_with("usage: talvenik-league"));
    // The version line names the program, not the command given before --version.
    EXPECT_EQ("talvenik-league " TALVENIK_VERSION "\n",
              run(dir, TALVENIK_LEAGUE, std::string(command) + " --version").out);
  }
}

}  // namespace
}  // namespace talvenik::tools
