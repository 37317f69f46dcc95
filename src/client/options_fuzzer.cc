// Fuzz harness: the caller's client.cfg and command line, applied as the
// client's start-up applies them (the file first, the command line over
// it). Whatever they hold, a refusal says why, and options taken are
// usable: a line chosen, a port and a speed in their ranges, words and keys
// the door can match.
#include <string>
#include <string_view>
#include <vector>

#include "client/client_options.h"
#include "platform/fuzz_check.h"

namespace {

using namespace talvenik;

void checkUsable(const client::ClientOptions& options) {
  TALVENIK_FUZZ_CHECK(options.speed >= 300 && options.speed <= 115200);
  const puzzle::ProtocolConstants& p = options.protocol;
  TALVENIK_FUZZ_CHECK(!p.activationWord.empty() && !p.ackWord.empty());
  TALVENIK_FUZZ_CHECK(p.activationWord.find_first_of("?\x1b") == std::string::npos);
  TALVENIK_FUZZ_CHECK(p.invalidSetting().empty());
  TALVENIK_FUZZ_CHECK(!p.scoreKey.empty() && !p.puzzleKey.empty());
  if (options.kind == client::ClientOptions::LineKind::kTelnet) {
    TALVENIK_FUZZ_CHECK(!options.host.empty());
    TALVENIK_FUZZ_CHECK(!options.port.empty() && options.port.size() <= 5);
    const int port = std::stoi(options.port);
    TALVENIK_FUZZ_CHECK(port >= 1 && port <= 65535);
  }
  if (options.kind == client::ClientOptions::LineKind::kDevice) {
    TALVENIK_FUZZ_CHECK(!options.device.empty());
  }
  if (options.kind != client::ClientOptions::LineKind::kNone) {
    TALVENIK_FUZZ_CHECK(!client::lineName(options).empty());
  }
}

}  // namespace

// The first byte: 0 the configuration file, 1 the command line (arguments
// between zero bytes), 2 a configuration file, a zero byte, then the
// command line.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string_view config;
  std::string_view line;
  switch (data[0] % 3) {
    case 0:
      config = rest;
      break;
    case 1:
      line = rest;
      break;
    default: {
      const size_t split = rest.find('\0');
      config = rest.substr(0, split);
      line = split == std::string_view::npos ? "" : rest.substr(split + 1);
    }
  }
  std::vector<std::string> args;
  for (size_t at = 0; at < line.size();) {
    const size_t end = std::min(line.find('\0', at), line.size());
    args.emplace_back(line.substr(at, end - at));
    at = end + 1;
  }

  client::ClientOptions options;
  std::string error;
  if (data[0] % 3 != 1) {
    if (!client::applyConfiguration(config, &options, &error)) {
      TALVENIK_FUZZ_CHECK(!error.empty());
      return 0;
    }
    TALVENIK_FUZZ_CHECK(options.kind == client::ClientOptions::LineKind::kNone);
    checkUsable(options);
  }
  if (data[0] % 3 != 0) {
    if (!client::applyArguments(args, &options, &error)) {
      TALVENIK_FUZZ_CHECK(!error.empty());
      return 0;
    }
    // --help and --version need no line; every other run names one.
    TALVENIK_FUZZ_CHECK(options.help || options.version ||
                        options.kind != client::ClientOptions::LineKind::kNone);
    checkUsable(options);
  }
  return 0;
}
