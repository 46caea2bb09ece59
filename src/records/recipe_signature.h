#pragma once

#include <string>
#include <string_view>

#include "bridge/json.h"
#include "bridge/result.h"

namespace quarn::records {

// A line's signing key pair (Ed25519), each half in lower-case hexadecimal: the public key
// is 64 digits, the secret key 128 (its seed followed by the public key, as libsodium keeps it).
struct LineKeyPair {
  std::string public_key;
  std::string secret_key;
};
LineKeyPair make_line_key_pair();

// The text of a secret key file, and reading one back (the engineer keeps the file).
std::string line_secret_key_file(const LineKeyPair& keys);
Result<LineKeyPair> read_line_secret_key_file(std::string_view text);
// A public key as a station is given it: 64 hexadecimal digits, spaces around ignored.
Result<std::string> parse_line_public_key(std::string_view text);

// The recipe with `signature` set: Ed25519 over its canonical form (which covers every
// member but `digest` and `signature`; the digest is itself derived from that form).
Result<Json> sign_recipe(Json recipe, const LineKeyPair& keys);
// Succeeds when the recipe carries a signature that the public key verifies; otherwise says
// why ("the recipe is not signed", "the recipe's signature does not verify with the line's key").
Status verify_recipe_signature(const Json& recipe, std::string_view public_key);

}  // namespace quarn::records
