/*
 * Turns configuration text and command-line arguments into one ClientOptions, and turns the
 * finished options into the line name the platform opens. Both parsers send shared settings
 * through setValue, so a value meets the same checks from either source. What is applied later
 * overwrites what was there, so the file must be applied before the arguments for the command line
 * to win. The choice of board is different: it can be made once, and a second choice is an error.
 * Failures come back as text; settings applied before the failing one stay in the options.
 */
#include "client/client_options.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace talvenik::client {

namespace {

constexpr size_t kLongestKey = 44;  // scrambling leaves a text alone under a longer key

// Cuts blanks at both ends and keeps those inside. A CR counts as a blank, so a file with CR LF
// line ends reads the same as one with LF. Text of blanks alone becomes empty.
std::string trimmed(std::string_view text) {
  size_t start = 0;
  size_t end = text.size();
  while (start < end && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
  while (end > start && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return std::string(text.substr(start, end - start));
}

// Accepts plain digits alone: a sign, a blank or a unit gives nullopt.
std::optional<int32_t> speedOf(const std::string& text) {
  // Six digits are enough for 115200 and keep value at 999999 or less, so the sum below cannot
  // overflow.
  if (text.empty() || text.size() > 6) return std::nullopt;
  int32_t value = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 300 || value > 115200) return std::nullopt;
  return value;
}

// Sets one named setting shared by the file and the command line; returns
// an empty text or what is wrong with the value.
std::string setValue(const std::string& name, const std::string& value, ClientOptions* options) {
  puzzle::ProtocolConstants& p = options->protocol;
  if (name == "activation-word") {
    if (value.empty()) return "the activation word is empty";
    // The door matches with ? as a wildcard and gives up on ESC.
    if (value.find_first_of("?\x1b") != std::string::npos) {
      return "the activation word may not hold ? or ESC";
    }
    // At the intro box a CR or LF of the caller's chooses terminal play.
    if (value.find_first_of("\r\n") != std::string::npos) {
      return "the activation word may not hold CR or LF";
    }
    p.activationWord = value;
  } else if (name == "ack-word") {
    if (value.empty()) return "the acknowledgement word is empty";
    p.ackWord = value;
  } else if (name == "score-key" || name == "puzzle-key") {
    // The message spells the limit out, so it has to change together with kLongestKey.
    if (value.empty() || value.size() > kLongestKey) return name + " must be 1 to 44 bytes";
    (name == "score-key" ? p.scoreKey : p.puzzleKey) = value;
  } else if (name == "speed") {
    const std::optional<int32_t> speed = speedOf(value);
    if (!speed) return "the speed must be a number from 300 to 115200";
    options->speed = *speed;
  } else if (name == "data-directory") {
    if (value.empty()) return "the data directory is empty";
    options->dataDirectory = value;
  } else {
    // applyArguments recognises an unknown option by the first words of this text; reword both
    // together.
    return "unknown setting \"" + name + "\"";
  }
  return "";
}

// Claims the single board choice. Even the same board given twice is refused, because any kind but
// kNone counts as chosen.
bool setLine(ClientOptions::LineKind kind, ClientOptions* options, std::string* error) {
  if (options->kind != ClientOptions::LineKind::kNone) {
    *error = "give one board: HOST[:PORT], --line DEVICE or --stdio";
    return false;
  }
  options->kind = kind;
  return true;
}

// Splits HOST[:PORT] into its parts and checks them before it touches the options, so a refused
// text leaves them unchanged.
bool setHost(const std::string& text, ClientOptions* options, std::string* error) {
  std::string host = text;
  std::string port = "23";
  if (!host.empty() && host.front() == '[') {
    // [IPv6]:PORT or [IPv6]
    const size_t close = host.find(']');
    if (close == std::string::npos) {
      *error = "no ] after the address in \"" + text + "\"";
      return false;
    }
    // With "[::1]:2323" the bracket closes at 4, the colon is at 5 and the port starts at 6. With
    // "[::1]" nothing follows and port 23 stays.
    if (close + 1 < host.size()) {
      if (host[close + 1] != ':') {
        *error = "not HOST[:PORT]: \"" + text + "\"";
        return false;
      }
      port = host.substr(close + 2);
    }
    // The host is stored without its brackets; lineName puts them back.
    host = host.substr(1, close - 1);
  } else if (const size_t colon = host.find(':'); colon != std::string::npos) {
    // A second colon means a bare IPv6 address, where the port could not be told from the last
    // group.
    if (host.find(':', colon + 1) != std::string::npos) {
      *error = "write an IPv6 address in brackets: [" + text + "]";
      return false;
    }
    port = host.substr(colon + 1);
    host = host.substr(0, colon);
  }
  if (host.empty()) {
    *error = "no host in \"" + text + "\"";
    return false;
  }
  // An empty port, as in "host:", is refused here and does not fall back to 23. Five digits at
  // most also keep std::stoi below from throwing, since 99999 fits an int.
  if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
      })) {
    *error = "the port must be a number: \"" + text + "\"";
    return false;
  }
  if (const int number = std::stoi(port); number < 1 || number > 65535) {
    *error = "the port must be 1 to 65535: \"" + text + "\"";
    return false;
  }
  if (!setLine(ClientOptions::LineKind::kTelnet, options, error)) return false;
  options->host = host;
  options->port = port;
  return true;
}

}  // namespace

// Stops at the first bad line; the settings of the lines before it have already been applied.
bool applyConfiguration(std::string_view text, ClientOptions* options, std::string* error) {
  int number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a newline ends at the end of the text; start then moves past it and the
    // loop ends.
    if (end == std::string_view::npos) end = text.size();
    const std::string line = trimmed(text.substr(start, end - start));
    start = end + 1;
    // Blank and comment lines are counted too, so that the number in a message matches the line in
    // an editor.
    ++number;
    if (line.empty() || line[0] == '#') continue;
    // The first = divides the line, so a value may hold more of them: "ack-word = A=B" gives
    // "A=B".
    const size_t equals = line.find('=');
    if (equals == std::string::npos) {
      *error = "line " + std::to_string(number) + ": not \"name = value\"";
      return false;
    }
    const std::string problem =
        setValue(trimmed(line.substr(0, equals)), trimmed(line.substr(equals + 1)), options);
    if (!problem.empty()) {
      *error = "line " + std::to_string(number) + ": " + problem;
      return false;
    }
  }
  return true;
}

// Works from left to right. A repeated setting keeps its last value, and --help does not stop the
// reading, so a later bad argument still fails.
bool applyArguments(const std::vector<std::string>& args, ClientOptions* options,
                    std::string* error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      options->help = true;
      continue;
    }
    if (arg == "--version") {
      options->version = true;
      continue;
    }
    if (arg == "--stdio") {
      if (!setLine(ClientOptions::LineKind::kStdio, options, error)) return false;
      continue;
    }
    if (arg.rfind("--", 0) == 0) {
      std::string name = arg.substr(2);
      std::optional<std::string> value;
      // Both --name=value and --name value are taken. In the second form the next argument is the
      // value whatever it looks like, even if it starts with --. "--ack-word=" has a value, an
      // empty one, which setValue then refuses.
      if (const size_t equals = name.find('='); equals != std::string::npos) {
        value = name.substr(equals + 1);
        name = name.substr(0, equals);
      } else if (i + 1 < args.size()) {
        value = args[++i];
      }
      if (!value) {
        *error = arg + " needs a value";
        return false;
      }
      // line, config and screen are handled here and not in setValue, so a configuration file that
      // names them gets "unknown setting".
      if (name == "line") {
        if (value->empty()) {
          *error = "--line needs a device";
          return false;
        }
        if (!setLine(ClientOptions::LineKind::kDevice, options, error)) return false;
        options->device = *value;
      } else if (name == "config") {
        options->configPath = *value;
      } else if (name == "screen") {
        options->screenFile = *value;
      } else {
        const std::string problem = setValue(name, *value, options);
        if (problem.rfind("unknown setting", 0) == 0) {
          *error = "unknown option " + arg;
          return false;
        }
        if (!problem.empty()) {
          *error = problem;
          return false;
        }
      }
      continue;
    }
    if (!setHost(arg, options, error)) return false;
  }
  // Checked after the loop, because the board may stand anywhere among the options.
  if (options->kind == ClientOptions::LineKind::kNone && !options->help && !options->version) {
    *error = "which board? give HOST[:PORT], --line DEVICE or --stdio";
    return false;
  }
  return true;
}

std::string lineName(const ClientOptions& options) {
  switch (options.kind) {
    case ClientOptions::LineKind::kTelnet: {
      // setHost lets a colon into the host only from the bracketed form, so a colon marks an IPv6
      // address. It needs its brackets again to keep the port apart: "::1" and "23" give
      // "[::1]:23".
      const bool v6 = options.host.find(':') != std::string::npos;
      return "telnet-caller:tcp:" + (v6 ? "[" + options.host + "]" : options.host) + ":" +
             options.port;
    }
    case ClientOptions::LineKind::kDevice:
      return options.device;
    case ClientOptions::LineKind::kStdio:
      return "stdio";
    case ClientOptions::LineKind::kNone:
      break;
  }
  return "";
}

// The defaults in this text are written out by hand; they must follow the initial values in
// ClientOptions and its protocol constants.
std::string usageText() {
  return "Usage: talvenik-client [options] HOST[:PORT]\n"
         "       talvenik-client [options] --line DEVICE [--speed N]\n"
         "       talvenik-client [options] --stdio\n"
         "\n"
         "A terminal for calling a board and playing the Talvenik Box door on it.\n"
         "HOST[:PORT] calls the board by telnet (port 23 unless given); --line calls\n"
         "through a serial device or pty at --speed (default 19200); --stdio talks to\n"
         "the board on standard input and output and draws on the terminal /dev/tty.\n"
         "\n"
         "Keys: F10 starts the door's game by hand, Ctrl-] leaves the client.\n"
         "\n"
         "Options (each also a line \"name = value\" of the configuration file):\n"
         "  --activation-word W  the word that starts the door (default TBOXRUN)\n"
         "  --ack-word W         the door's answer to it (default TBOXGO)\n"
         "  --score-key K        the key of the score file (default Tv8#kQ2mZ)\n"
         "  --puzzle-key K       the key of a saved puzzle (default pZ4!rW7e)\n"
         "  --speed N            the speed of a --line device (default 19200)\n"
         "  --data-directory D   where scores and unfinished puzzles are kept\n"
         "                       (default $XDG_DATA_HOME/talvenik)\n"
         "Other options:\n"
         "  --config FILE        the configuration file (default\n"
         "                       $XDG_CONFIG_HOME/talvenik/client.cfg)\n"
         "  --screen FILE        mirror the client's 80 x 25 screen into FILE\n"
         "  --help               this text\n"
         "  --version            the client's version\n";
}

}  // namespace talvenik::client
