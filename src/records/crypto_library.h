#pragma once

namespace quarn::records {

// libsodium's one-time start (its random source and the fastest implementations for this
// processor); safe to call from any thread, any number of times. Ends the process when the
// library cannot start, since no signature or password could then be checked.
void ensure_crypto_library();

}  // namespace quarn::records
