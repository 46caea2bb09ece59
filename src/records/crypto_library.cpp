/*
 * Starts libsodium inside a function-local static, so concurrent first callers wait for one start
 * and later calls cost almost nothing.
 */
#include "records/crypto_library.h"

#include <sodium.h>

#include <cstdio>
#include <cstdlib>

namespace quarn::records {

void ensure_crypto_library() {
  static const bool started = [] {
    if (sodium_init() < 0) {
      std::fputs("Error: the cryptography library (libsodium) could not start\n", stderr);
      std::abort();
    }
    return true;
  }();
  (void)started;
}

}  // namespace quarn::records
