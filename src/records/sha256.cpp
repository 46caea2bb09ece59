/*
 * Computes SHA-256 over data that arrives in pieces of any size. update() passes whole 64-byte
 * blocks to a block function and keeps the rest in a buffer; finish() sends the padding through
 * the same path and reads the digest from the state. The block function is picked once per
 * process, so the accelerated and portable versions must give the same state for the same input.
 */
#include "records/sha256.h"

#include <cstring>

#include "records/sha256_constants.h"

namespace quarn {
namespace {

constexpr std::uint32_t kInitial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// `n` must lie between 1 and 31, since a shift by 32 is undefined.
inline std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Reads byte by byte, so neither the alignment of the data nor the host's byte order matters.
inline std::uint32_t load_be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// A null accelerated function means the portable one is used. The static makes the choice once,
// also with several threads.
Sha256Blocks chosen_blocks() {
  static const Sha256Blocks blocks = [] {
    Sha256Blocks fast = sha256_blocks_accelerated();
    return fast != nullptr ? fast : &sha256_blocks_portable;
  }();
  return blocks;
}

}  // namespace

// `data` must hold blocks * 64 bytes. The state is updated in place, so a long input can be split
// over several calls.
void sha256_blocks_portable(std::uint32_t state[8], const std::uint8_t* data, std::size_t blocks) {
  for (; blocks > 0; --blocks, data += 64) {
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i) w[i] = load_be32(data + 4 * i);
    // The first 16 words are the block itself; the other 48 are mixed from earlier ones.
    for (int i = 16; i < 64; ++i) {
      const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
      const std::uint32_t t1 =
          h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kSha256Round[i] + w[i];
      const std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    // Adding to the old state, and not replacing it, chains each block to those before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
}

Sha256::Sha256() { std::memcpy(state_.data(), kInitial, sizeof kInitial); }

// Between calls fewer than 64 bytes are buffered. With 10 held and 150 arriving, 54 complete the
// buffer, 64 are hashed straight from the input and 32 are kept.
void Sha256::update(const void* data, std::size_t size) {
  auto bytes = static_cast<const std::uint8_t*>(data);
  total_bytes_ += size;
  if (buffered_ > 0) {
    const std::size_t take = std::min(size, buffer_.size() - buffered_);
    std::memcpy(buffer_.data() + buffered_, bytes, take);
    buffered_ += take;
    bytes += take;
    size -= take;
    // The input is used up here; going on would overwrite the buffer from its start and reset the
    // count.
    if (buffered_ < buffer_.size()) return;
    chosen_blocks()(state_.data(), buffer_.data(), 1);
    buffered_ = 0;
  }
  if (size >= 64) {
    chosen_blocks()(state_.data(), bytes, size / 64);
    bytes += size / 64 * 64;
    size %= 64;
  }
  std::memcpy(buffer_.data(), bytes, size);
  buffered_ = size;
}

// Adds padding to the running state, so another message needs a new object.
Sha256::Digest Sha256::finish() {
  // Taken before the padding, because update() counts those bytes too.
  const std::uint64_t bits = total_bytes_ * 8;
  const std::uint8_t one = 0x80;
  update(&one, 1);
  const std::uint8_t zeros[64] = {};
  // Leaves 8 bytes free in the last block for the length. A 3-byte message has 4 bytes buffered
  // and gets 52 zeros; with 60 buffered the length no longer fits, so 60 zeros run on into a
  // second block.
  update(zeros, (buffered_ <= 56 ? 56 : 120) - buffered_);
  std::uint8_t length[8];
  for (int i = 0; i < 8; ++i) length[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
  update(length, 8);
  Digest digest;
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<std::uint8_t>(state_[i] >> (24 - 8 * j));
  }
  return digest;
}

std::string to_hex(const Sha256::Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(64);
  for (std::uint8_t byte : digest) {
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
  return text;
}

std::string sha256_hex(std::string_view bytes) {
  Sha256 hash;
  hash.update(bytes);
  return to_hex(hash.finish());
}

}  // namespace quarn
