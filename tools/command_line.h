// How every sysop's tool answers a command line it cannot take: one line
// that says what is wrong, one that says where the help is, status 2.
#pragma once

#include <iostream>
#include <string>

namespace talvenik::tools {

inline constexpr int kCommandLineStatus = 2;

// Writes "TOOL: WHAT" and the pointer to TOOL --help on standard error;
// returns the exit status for a wrong command line.
inline int commandLineError(const std::string& tool, const std::string& what) {
  std::cerr << tool << ": " << what << "\n"
            << "Try '" << tool << " --help' for how to use it.\n";
  return kCommandLineStatus;
}

}  // namespace talvenik::tools
