// What the caller tells talvenik-client: where the board is, and the words
// and keys it shares with the door. Settings come from the configuration
// file first and from the command line over them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "puzzle/protocol_constants.h"

namespace talvenik::client {

struct ClientOptions {
  enum class LineKind { kNone, kTelnet, kDevice, kStdio };
  LineKind kind = LineKind::kNone;
  std::string host;         // kTelnet
  std::string port = "23";  // kTelnet
  std::string device;       // kDevice: a serial device or pty
  int32_t speed = 19200;    // kDevice
  puzzle::ProtocolConstants protocol;
  // Where scores and unfinished puzzles are kept; empty: the caller's data
  // directory ($XDG_DATA_HOME/talvenik, or ~/.local/share/talvenik).
  std::string dataDirectory;
  // A file that mirrors the 4000 bytes of the client's screen, or empty.
  std::string screenFile;
  // The configuration file named on the command line, or empty.
  std::string configPath;
  bool help = false;
  bool version = false;
};

// Applies a configuration file: one "name = value" a line, blank lines and
// lines starting with # ignored, values taken as they stand after the
// blanks around them are cut. Names: activation-word, ack-word, score-key,
// puzzle-key, speed, data-directory. Returns false with a message naming
// the line when a line is not understood or a value is unusable.
bool applyConfiguration(std::string_view text, ClientOptions* options, std::string* error);

// Applies the command line (without the program's name): HOST[:PORT],
// --line DEVICE, --speed N, --stdio, --config FILE, --activation-word W,
// --ack-word W, --score-key K, --puzzle-key K, --data-directory DIR,
// --screen FILE, --help, --version. Returns false with a message on anything
// else, on a missing value, on two lines or on no line at all (unless --help
// or --version).
bool applyArguments(const std::vector<std::string>& args, ClientOptions* options,
                    std::string* error);

// The platform's name for the line the options choose: "telnet:tcp:HOST:PORT",
// the device path, or "stdio".
std::string lineName(const ClientOptions& options);

// The --help text.
std::string usageText();

}  // namespace talvenik::client
