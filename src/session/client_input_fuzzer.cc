// libFuzzer entry: build with -DTALVENIK_FUZZ=ON and clang, then run
// build-fuzz/src/session/client_input_fuzzer src/session/client_input_corpus.
#include "session/client_input_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  talvenik::session::feedClientInput(data, size);
  return 0;
}
