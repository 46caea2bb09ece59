#include "records/recipe_signature.h"

#include <sodium.h>

#include <array>
#include <optional>
#include <vector>

#include "records/crypto_library.h"
#include "records/recipe.h"

namespace quarn::records {
namespace {

constexpr std::string_view kSecretKeyHeader = "quarn-gui line secret key (Ed25519)\n";

std::string to_hex(const unsigned char* bytes, std::size_t size) {
  std::string out(size * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), bytes, size);
  out.pop_back();
  return out;
}

std::optional<std::vector<unsigned char>> from_hex(std::string_view text, std::size_t size) {
  if (text.size() != size * 2) return std::nullopt;
  std::vector<unsigned char> bytes(size);
  std::size_t written = 0;
  const char* end = nullptr;
  if (sodium_hex2bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &written, &end) != 0 ||
      written != size || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return bytes;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

LineKeyPair make_line_key_pair() {
  ensure_crypto_library();
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key{};
  crypto_sign_keypair(public_key.data(), secret_key.data());
  LineKeyPair keys{to_hex(public_key.data(), public_key.size()), to_hex(secret_key.data(), secret_key.size())};
  sodium_memzero(secret_key.data(), secret_key.size());
  return keys;
}

std::string line_secret_key_file(const LineKeyPair& keys) {
  return std::string(kSecretKeyHeader) + keys.secret_key + "\n";
}

Result<LineKeyPair> read_line_secret_key_file(std::string_view text) {
  ensure_crypto_library();
  if (!text.starts_with(kSecretKeyHeader)) return fail("not a line secret key file");
  const std::string_view hex = trimmed(text.substr(kSecretKeyHeader.size()));
  auto secret = from_hex(hex, crypto_sign_SECRETKEYBYTES);
  if (!secret) return fail("not a line secret key file");
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key{};
  crypto_sign_ed25519_sk_to_pk(public_key.data(), secret->data());
  LineKeyPair keys{to_hex(public_key.data(), public_key.size()), std::string(hex)};
  sodium_memzero(secret->data(), secret->size());
  return keys;
}

Result<std::string> parse_line_public_key(std::string_view text) {
  ensure_crypto_library();
  const std::string_view hex = trimmed(text);
  if (!from_hex(hex, crypto_sign_PUBLICKEYBYTES)) return fail("a line's public key is 64 hexadecimal digits");
  std::string key(hex);
  for (char& c : key) c = static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
  return key;
}

Result<Json> sign_recipe(Json recipe, const LineKeyPair& keys) {
  ensure_crypto_library();
  auto sealed = seal_recipe(std::move(recipe));
  if (!sealed) return sealed;
  auto canonical = recipe_canonical_form(*sealed);
  if (!canonical) return fail(canonical.error());
  auto secret = from_hex(keys.secret_key, crypto_sign_SECRETKEYBYTES);
  if (!secret) return fail("not a line secret key");
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(canonical->data()),
                       canonical->size(), secret->data());
  sodium_memzero(secret->data(), secret->size());
  (*sealed)["signature"] = to_hex(signature.data(), signature.size());
  return sealed;
}

Status verify_recipe_signature(const Json& recipe, std::string_view public_key) {
  ensure_crypto_library();
  auto found = recipe.find("signature");
  if (found == recipe.end() || !found->is_string()) return fail("the recipe is not signed");
  auto signature = from_hex(found->get_ref<const std::string&>(), crypto_sign_BYTES);
  auto key = from_hex(public_key, crypto_sign_PUBLICKEYBYTES);
  if (!key) return fail("the line's public key is not 64 hexadecimal digits");
  auto canonical = recipe_canonical_form(recipe);
  if (!signature || !canonical ||
      crypto_sign_verify_detached(signature->data(), reinterpret_cast<const unsigned char*>(canonical->data()),
                                  canonical->size(), key->data()) != 0) {
    return fail("the recipe's signature does not verify with the line's key");
  }
  return {};
}

}  // namespace quarn::records
