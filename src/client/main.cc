// talvenik-client: the caller's terminal for the board, which plays the
// Talvenik Box door's game when the board starts it. Exit status 0 when the
// caller leaves or the board hangs up, 1 when the line cannot be opened, 2
// for a wrong command line or configuration file.
#include <iostream>

#include "client/board_terminal.h"
#include "client/client_options.h"
#include "client/client_places.h"
#include "client/client_platform.h"
#include "client/door_game.h"
#include "platform/host_platform.h"
#include "serial/port_driver.h"
#include "serial/port_record.h"
#include "toolbox/file_layer.h"
#include "toolbox/random.h"

namespace {

using namespace talvenik;

// Reads the options: the configuration file first, the command line over it.
// Returns 0 to go on, else the exit status.
int readOptions(platform::Platform& host, const std::vector<std::string>& args,
                client::ClientOptions* options) {
  std::string error;
  client::ClientOptions first;
  // A first pass fills a throwaway set of options, because help, version and the configuration
  // file's path must be known before that file is read, and a bad command line is refused before
  // the file is touched.
  if (!client::applyArguments(args, &first, &error)) {
    std::cerr << "talvenik-client: " << error << "\n(talvenik-client --help tells more)\n";
    return 2;
  }
  // A negative status means the run is already complete and successful: main turns it into exit
  // status 0 without opening a line. Zero cannot serve for this, since it tells main to go on.
  if (first.help) {
    std::cout << client::usageText();
    return -1;
  }
  if (first.version) {
    std::cout << "talvenik-client " TALVENIK_VERSION "\n";
    return -1;
  }
  const std::string configPath =
      first.configPath.empty() ? client::defaultConfigPath(host) : first.configPath;
  const std::optional<std::string> config = client::readConfigFile(host.files(), configPath);
  // A file that cannot be read is an error only when the command line named it; without the
  // default file, the options keep their initial values.
  if (!config && !first.configPath.empty()) {
    std::cerr << "talvenik-client: cannot read " << configPath << "\n";
    return 2;
  }
  if (config) {
    if (!client::applyConfiguration(*config, options, &error)) {
      std::cerr << "talvenik-client: " << configPath << ", " << error << "\n";
      return 2;
    }
  }
  // The second pass puts the same arguments over the file's settings, so a value given in both
  // places comes from the command line.
  client::applyArguments(args, options, &error);
  if (options->dataDirectory.empty()) options->dataDirectory = client::defaultDataDirectory(host);
  return 0;
}

// Turns the two failure codes into words. The platform's lookup reasons are tested first, so a
// host name that failed to resolve is reported as such whatever code the serial driver left.
const char* openFailure(int code, platform::LineOpenError why) {
  if (why == platform::LineOpenError::kNoSuchHost) return "host not found";
  if (why == platform::LineOpenError::kNoLookup) {
    return "the host's name could not be looked up (no name server answers)";
  }
  switch (code) {
    case serial::kSerialNoUart:
      return "nothing answers there";
    case serial::kSerialBadArgument:
      return "the line refuses its settings";
    default:
      return "it does not open as a line";
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::string farewell;
  {
    platform::HostPlatform host(argc > 0 ? argv[0] : "");
    client::ClientOptions options;
    if (const int status = readOptions(host, args, &options); status != 0) {
      return status < 0 ? 0 : status;
    }
    platform::HostConsoleOptions console;
    console.screenFile = options.screenFile;
    // Standard input carries the board's line in this mode, so the console is pointed at the
    // controlling terminal.
    if (options.kind == client::ClientOptions::LineKind::kStdio)
      console.terminalDevice = "/dev/tty";
    host.setConsoleOptions(console);
    client::ClientPlatform platform(host);
    platform.sessionMicros();  // the session clock starts now
    serial::SerialDriver serial(platform);
    // The line is named before the port is opened. The outcome is then read through
    // lastSerialError, where 0 is success.
    serial.setPortLine(1, client::lineName(options));
    serial.openPort(client::ClientPlatform::openString(options.speed));
    if (serial.lastSerialError() != 0) {
      const std::string where = options.kind == client::ClientOptions::LineKind::kTelnet
                                    ? options.host + " port " + options.port
                                : options.kind == client::ClientOptions::LineKind::kDevice
                                    ? options.device
                                    : "standard input";
      std::cerr << "talvenik-client: cannot call " << where << ": "
                << openFailure(serial.lastSerialError(), platform.lastOpenError()) << "\n";
      return 1;
    }
    toolbox::FileLayer files(platform.files());
    display::DirectVideo video(platform);
    toolbox::RandomGenerator random(platform.entropy());
    client::DoorLink link(platform, serial);
    client::BoardTerminal terminal(link, options.protocol);
    // The data directory is made only when the first file is stored there.
    client::GameServices game{
        link, files, video, random, options.protocol, options.dataDirectory, [&] {
          return client::makeDirectories(platform.files(), options.dataDirectory);
        }};
    // Each turn runs the board terminal until it has a reason to stop. After a game that ended or
    // failed, going stays true and the caller is back on the board. A break in here leaves only a
    // switch, which is why a flag ends the loop.
    for (bool going = true; going;) {
      switch (terminal.run()) {
        case client::TerminalExit::kLeft:
          going = false;
          break;
        case client::TerminalExit::kLineLost:
          farewell = "The board hung up.";
          going = false;
          break;
        case client::TerminalExit::kDoorAnswered: {
          const client::GameOutcome outcome = client::playDoorGame(game);
          // Back to the board: the door's last line stands where the door put it.
          terminal.terminal().reset();
          switch (outcome.end) {
            case client::GameEnd::kSessionOver:
              terminal.terminal().feed(std::string(client::kLastLineStart) + outcome.message +
                                       outcome.following);
              break;
            case client::GameEnd::kFailed:
              // With no column given, the message starts at row 23, column 1, in bright red; then
              // the colours are reset, and a message shorter than a row leaves the cursor at the
              // start of row 24.
              terminal.terminal().feed("\x1b[23H\x1b[1;31m" + outcome.message + "\x1b[0m\r\n");
              break;
            case client::GameEnd::kLineLost:
              farewell = "The board hung up.";
              going = false;
              break;
            case client::GameEnd::kLeft:
              going = false;
              break;
          }
          break;
        }
      }
    }
  }
  // The text is held outside the block above, so it is written once the host platform and what was
  // built on it are destroyed.
  if (!farewell.empty()) std::cerr << "talvenik-client: " << farewell << "\n";
  return 0;
}
