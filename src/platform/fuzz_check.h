// For the fuzz harnesses: a rule of what a parser gives back, checked in the
// fuzzer and in the replay test alike. A broken rule names itself on
// standard error and aborts, so that libFuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>

#define TALVENIK_FUZZ_CHECK(rule)                                                  \
  do {                                                                             \
    if (!(rule)) {                                                                 \
      std::fprintf(stderr, "%s:%d: broken rule: %s\n", __FILE__, __LINE__, #rule); \
      std::abort();                                                                \
    }                                                                              \
  } while (false)
