#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/result.h"

namespace quarn::records {

// The engineer password that leaves operator mode. Only its Argon2id hash is kept (salted,
// in libsodium's self-describing string form); it is compared in constant time by the library.
Result<std::string> hash_engineer_password(std::string_view password);
bool engineer_password_matches(const std::string& stored_hash, std::string_view password);

inline constexpr int kPasswordTriesBeforeLockout = 5;
inline constexpr std::int64_t kPasswordLockoutMs = 60'000;

// Wrong tries and the lock-out they cause: five wrong tries in a row lock the prompt for a
// minute; a right password clears the count. Kept with the station's lock, so a restart
// does not reset it.
struct PasswordTries {
  int wrong = 0;
  std::int64_t locked_until_ms = 0;
};

struct PasswordVerdict {
  enum class Kind { accepted, wrong, locked } kind;
  int tries_left = 0;             // wrong: before the lock-out
  std::int64_t locked_for_ms = 0; // locked: how long from now
};

// Checks `password` against `stored_hash` at `now_ms` and updates `tries`. While locked the
// password is not even compared.
PasswordVerdict try_engineer_password(PasswordTries& tries, const std::string& stored_hash, std::string_view password,
                                      std::int64_t now_ms);

}  // namespace quarn::records
