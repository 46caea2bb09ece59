#include "flashing/utf8_check.h"

namespace quarn {
namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the sequence a lead byte starts, or 0 when it cannot start one.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The allowed range of the byte after `lead`: it narrows for E0 (overlong), ED
// (surrogates), F0 (overlong) and F4 (above U+10FFFF).
bool second_byte_allowed(unsigned char lead, unsigned char second) {
  switch (lead) {
    case 0xE0:
      return second >= 0xA0 && second <= 0xBF;
    case 0xED:
      return second >= 0x80 && second <= 0x9F;
    case 0xF0:
      return second >= 0x90 && second <= 0xBF;
    case 0xF4:
      return second >= 0x80 && second <= 0x8F;
    default:
      return is_continuation(second);
  }
}

std::string invalid(std::size_t length, std::size_t index) {
  return "invalid utf-8 sequence of " + std::to_string(length) + " bytes from index " + std::to_string(index);
}

std::string incomplete(std::size_t index) {
  return "incomplete utf-8 byte sequence from index " + std::to_string(index);
}

}  // namespace

std::string describe_utf8_fault(std::string_view bytes) {
  const std::size_t size = bytes.size();
  std::size_t i = 0;
  while (i < size) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const std::size_t length = sequence_length(lead);
    if (length == 1) {
      ++i;
      continue;
    }
    if (length == 0) return invalid(1, i);
    if (i + 1 >= size) return incomplete(i);
    if (!second_byte_allowed(lead, static_cast<unsigned char>(bytes[i + 1]))) return invalid(1, i);
    for (std::size_t k = 2; k < length; ++k) {
      if (i + k >= size) return incomplete(i);
      if (!is_continuation(static_cast<unsigned char>(bytes[i + k]))) return invalid(k, i);
    }
    i += length;
  }
  return {};
}

std::size_t utf8_cut_position(std::string_view bytes, std::size_t limit) {
  if (limit >= bytes.size()) return limit;
  for (std::size_t back = 1; back <= 3 && back <= limit; ++back) {
    const std::size_t start = limit - back;
    const auto byte = static_cast<unsigned char>(bytes[start]);
    if (is_continuation(byte)) continue;
    // The nearest byte that is not a continuation: keep its sequence whole if it
    // reaches past the limit.
    if (sequence_length(byte) > back && start > 0) return start;
    return limit;
  }
  return limit;
}

}  // namespace quarn
