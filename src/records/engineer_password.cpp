/*
 * Hashes and checks the engineer password with libsodium and limits how often it can be tried. The
 * caller owns the PasswordTries and the clock: try_engineer_password changes the tries in place,
 * so they must be stored again after a call.
 */
#include "records/engineer_password.h"

#include <sodium.h>

#include "records/crypto_library.h"

namespace quarn::records {

Result<std::string> hash_engineer_password(std::string_view password) {
  ensure_crypto_library();
  if (password.empty()) return fail("the engineer password is empty");
  char out[crypto_pwhash_STRBYTES];
  // Argon2id at libsodium's "moderate" cost would take a second and 256 MiB on a station PC;
  // "interactive" (64 MiB) is what the library recommends for a prompt a person waits on.
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    return fail("the engineer password could not be hashed (out of memory)");
  }
  return std::string(out);
}

bool engineer_password_matches(const std::string& stored_hash, std::string_view password) {
  ensure_crypto_library();
  // The library reads a null-terminated string from a fixed-size array, so a hash that leaves no
  // room for the terminator is refused, as is an empty one.
  if (stored_hash.empty() || stored_hash.size() >= crypto_pwhash_STRBYTES) return false;
  char hash[crypto_pwhash_STRBYTES] = {};
  stored_hash.copy(hash, stored_hash.size());
  return crypto_pwhash_str_verify(hash, password.data(), password.size()) == 0;
}

PasswordVerdict try_engineer_password(PasswordTries& tries, const std::string& stored_hash, std::string_view password,
                                      std::int64_t now_ms) {
  if (tries.locked_until_ms > now_ms) {
    return {PasswordVerdict::Kind::locked, 0, tries.locked_until_ms - now_ms};
  }
  if (engineer_password_matches(stored_hash, password)) {
    tries = {};
    return {PasswordVerdict::Kind::accepted};
  }
  ++tries.wrong;
  // The fifth wrong try at 1,000 ms locks until 61,000. A try at 31,000 reports 30,000 ms left,
  // and one at 61,000 is compared again. The count restarts at 0, so five new tries follow the
  // lock-out.
  if (tries.wrong >= kPasswordTriesBeforeLockout) {
    tries.wrong = 0;
    tries.locked_until_ms = now_ms + kPasswordLockoutMs;
    return {PasswordVerdict::Kind::locked, 0, kPasswordLockoutMs};
  }
  return {PasswordVerdict::Kind::wrong, kPasswordTriesBeforeLockout - tries.wrong, 0};
}

}  // namespace quarn::records
