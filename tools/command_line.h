// How every sysop's tool answers --help and --version, and a command line
// it cannot take: one line that says what is wrong, one that says where the
// help is, status 2.
#pragma once

#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace talvenik::tools {

inline constexpr int kCommandLineStatus = 2;

// Writes "TOOL: WHAT" and the pointer to TOOL --help on standard error;
// returns the exit status for a wrong command line.
inline int commandLineError(const std::string& tool, const std::string& what) {
  std::cerr << tool << ": " << what << "\n"
            << "Try '" << tool << " --help' for how to use it.\n";
  return kCommandLineStatus;
}

// For a command line of only --help (or -h) or --version: writes the usage,
// or "TOOL VERSION", on standard output and returns status 0. Nothing for
// any other command line.
inline std::optional<int> helpOrVersion(const std::string& tool,
                                        const std::vector<std::string>& args, const char* usage) {
  if (args.size() != 1) return std::nullopt;
  if (args[0] == "--help" || args[0] == "-h") {
    std::cout << usage;
    return 0;
  }
  if (args[0] == "--version") {
    std::cout << tool << " " << TALVENIK_VERSION << "\n";
    return 0;
  }
  return std::nullopt;
}

}  // namespace talvenik::tools
