// libFuzzer entry: build with -DTALVENIK_FUZZ=ON and clang, then run
// build-fuzz/src/platform/telnet_fuzzer.
#include "platform/line_telnet_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  talvenik::platform::decodeTelnetInput(data, size);
  return 0;
}
