#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarn {

// SHA-256 (FIPS 180-4). Portable C++; where the processor has the SHA extensions (x86-64
// SHA-NI, checked once at run time) the block function uses them.
class Sha256 {
 public:
  using Digest = std::array<std::uint8_t, 32>;

  Sha256();
  void update(const void* data, std::size_t size);
  void update(std::string_view text) { update(text.data(), text.size()); }
  // The digest of everything given; the object is spent afterwards.
  Digest finish();

 private:
  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t total_bytes_ = 0;
};

// Lower-case hexadecimal.
std::string to_hex(const Sha256::Digest& digest);
std::string sha256_hex(std::string_view bytes);

// The block function, for the two implementations: `blocks` whole 64-byte blocks.
using Sha256Blocks = void (*)(std::uint32_t state[8], const std::uint8_t* data, std::size_t blocks);
void sha256_blocks_portable(std::uint32_t state[8], const std::uint8_t* data, std::size_t blocks);
// The processor's SHA extensions, or null where there are none.
Sha256Blocks sha256_blocks_accelerated();

}  // namespace quarn
