#include "puzzle/protocol_constants.h"

namespace talvenik::puzzle {

namespace {

void take(platform::Platform& platform, const char* name, std::string* value) {
  std::optional<std::string> setting = platform.environment(name);
  if (setting && !setting->empty()) *value = *setting;
}

}  // namespace

ProtocolConstants ProtocolConstants::fromEnvironment(platform::Platform& platform) {
  ProtocolConstants c;
  take(platform, "TALVENIK_ACTIVATION_WORD", &c.activationWord);
  take(platform, "TALVENIK_ACK_WORD", &c.ackWord);
  take(platform, "TALVENIK_SCORE_KEY", &c.scoreKey);
  take(platform, "TALVENIK_PUZZLE_KEY", &c.puzzleKey);
  return c;
}

std::string ProtocolConstants::invalidSetting() const {
  // Scrambling leaves a text alone under a longer key: the files would be
  // written in the clear and never match the client's.
  if (scoreKey.size() > 44) return "TALVENIK_SCORE_KEY";
  if (puzzleKey.size() > 44) return "TALVENIK_PUZZLE_KEY";
  return "";
}

}  // namespace talvenik::puzzle
