// The words and keys that the door and the caller's remote client must
// share. Each is a setting of the environment with a default; the client's
// side is described in docs/protocol.md.
#pragma once

#include <string>

#include "platform/platform.h"

namespace talvenik::puzzle {

struct ProtocolConstants {
  std::string activationWord = "TBOXRUN";  // TALVENIK_ACTIVATION_WORD, sent by the client
  std::string ackWord = "TBOXGO";          // TALVENIK_ACK_WORD, the door's answer
  std::string scoreKey = "Tv8#kQ2mZ";      // TALVENIK_SCORE_KEY, scrambles score records
  std::string puzzleKey = "pZ4!rW7e";      // TALVENIK_PUZZLE_KEY, scrambles a saved puzzle

  // The defaults, each replaced by its setting when that is set and not
  // empty. A key that scrambling cannot use (over 44 bytes) is kept as
  // given; invalidSetting() reports it.
  static ProtocolConstants fromEnvironment(platform::Platform& platform);

  // The name of the first setting whose key is unusable, or empty.
  std::string invalidSetting() const;
};

}  // namespace talvenik::puzzle
