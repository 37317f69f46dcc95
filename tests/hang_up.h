// A stage at which a caller's line goes down in a hang-up test: the far end
// closes the line, or (bySignal) the door gets SIGHUP with the line kept, as
// a modem's hang-up signal leaves it.
#pragma once

#include <cctype>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace talvenik::tests {

struct HangUp {
  const char* stage;
  bool bySignal = false;
};

inline void PrintTo(const HangUp& hangUp, std::ostream* out) {
  *out << hangUp.stage << (hangUp.bySignal ? " by SIGHUP" : "");
}

// The test's name for a stage: its letters and digits, "BySignal" after.
inline std::string hangUpTestName(const ::testing::TestParamInfo<HangUp>& param) {
  std::string name;
  for (char c : std::string(param.param.stage)) {
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
  }
  return name + (param.param.bySignal ? "BySignal" : "");
}

}  // namespace talvenik::tests
