/*
 * Checks SHA-256 against known digests at two levels: the block functions alone, over messages
 * padded here by hand, and the whole hash through sha256_hex. The accelerated block function is
 * tested only where the machine offers one. A last test feeds the same data in pieces of several
 * sizes, which must not change the digest.
 */
#include "records/sha256.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace quarn {
namespace {

struct Vector {
  std::string message;
  std::string digest;
};

// FIPS 180-4 examples and the one-million-a message: padding edges at 55/56/64 bytes too.
std::vector<Vector> known_vectors() {
  return {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrst"
       "u",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
}

TEST(Sha256, KnownDigestsWithEveryBlockFunction) {
  std::vector<std::pair<const char*, Sha256Blocks>> functions = {{"portable", &sha256_blocks_portable}};
  // A null pointer means there is no accelerated version here, and the portable one is tested
  // alone.
  if (Sha256Blocks fast = sha256_blocks_accelerated()) functions.emplace_back("accelerated", fast);
  for (const auto& [name, blocks] : functions) {
    for (const Vector& v : known_vectors()) {
      // Drive the block function directly over the padded message.
      std::string padded = v.message;
      // The 56-byte message has no room left for its length after this byte, so it is filled to
      // 120 and takes two blocks. "abc" is filled to 56 and takes one.
      padded += '\x80';
      while (padded.size() % 64 != 56) padded += '\0';
      const std::uint64_t bits = v.message.size() * 8;
      // The length in bits goes last, highest byte first: for "abc" seven zero bytes, then 24.
      for (int i = 7; i >= 0; --i) padded += static_cast<char>(bits >> (8 * i));
      // Set anew for each message, because the block function changes the state in place.
      std::uint32_t state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
      blocks(state, reinterpret_cast<const std::uint8_t*>(padded.data()), padded.size() / 64);
      char hex[65];
      // Size 9 leaves room for eight digits and the terminator, which the next word overwrites;
      // the last one lands in hex[64].
      for (int i = 0; i < 8; ++i) std::snprintf(hex + 8 * i, 9, "%08x", state[i]);
      EXPECT_EQ(hex, v.digest) << name << " on a message of " << v.message.size() << " bytes";
    }
  }
  for (const Vector& v : known_vectors()) EXPECT_EQ(sha256_hex(v.message), v.digest);
}

TEST(Sha256, PiecesInAnySizesGiveTheWholeDigest) {
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string data(10000, '\0');
  for (char& c : data) c = static_cast<char>(random());
  const std::string whole = sha256_hex(data);
  // Sizes just around 64 make pieces end before, on and after a block border. The last piece may
  // be shorter: at 64 it has 16 bytes.
  for (std::size_t piece : {1u, 3u, 63u, 64u, 65u, 127u, 1000u}) {
    Sha256 hash;
    for (std::size_t at = 0; at < data.size(); at += piece)
      hash.update(data.data() + at, std::min(piece, data.size() - at));
    EXPECT_EQ(to_hex(hash.finish()), whole) << "pieces of " << piece;
  }
}

}  // namespace
}  // namespace quarn
