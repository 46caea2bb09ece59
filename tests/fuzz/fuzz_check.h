#pragma once

// What the fuzz targets share: a check that stands in release builds too, and a scratch
// folder for the readers that take files.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/test_files.h"

// A broken invariant ends the run as a crash, so libFuzzer keeps the input that broke it.
#define FUZZ_CHECK(condition)                                                                \
  do {                                                                                       \
    if (!(condition)) {                                                                      \
      std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                          \
    }                                                                                        \
  } while (false)

namespace quarn::fuzzing {

// One folder for the whole run, removed when the fuzzer exits.
inline const std::filesystem::path& scratch() {
  static const quarn::testing::TempDir dir("fuzz");
  return dir.path();
}

}  // namespace quarn::fuzzing
