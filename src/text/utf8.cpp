#include "text/utf8.h"

#include <cstdint>
#include <cstring>

namespace quarn {
namespace {

// The index of the first byte at or after `from` that is not ASCII (or the size): eight
// bytes at a time, as a tool's output is nearly all ASCII.
std::size_t skip_ascii(std::string_view bytes, std::size_t from) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  std::size_t i = from;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    if (word & kHighBits) break;
  }
  while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
  return i;
}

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

}  // namespace

Utf8Step read_utf8(std::string_view bytes, std::size_t index) {
  const auto lead = static_cast<unsigned char>(bytes[index]);
  const std::size_t length = sequence_length(lead);
  if (length == 1) return {Utf8Step::Kind::Character, lead, 1};
  if (length == 0) return {Utf8Step::Kind::Invalid, 0, 1};
  char32_t code_point = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if (index + k >= bytes.size()) return {Utf8Step::Kind::Incomplete, 0, bytes.size() - index};
    const auto byte = static_cast<unsigned char>(bytes[index + k]);
    if (k == 1 ? !second_byte_allowed(lead, byte) : !is_continuation(byte)) return {Utf8Step::Kind::Invalid, 0, k};
    code_point = (code_point << 6) | (byte & 0x3F);
  }
  return {Utf8Step::Kind::Character, code_point, length};
}

Status check_utf8(std::string_view bytes) {
  for (std::size_t i = skip_ascii(bytes, 0); i < bytes.size(); i = skip_ascii(bytes, i)) {
    const Utf8Step step = read_utf8(bytes, i);
    switch (step.kind) {
      case Utf8Step::Kind::Character:
        i += step.length;
        break;
      case Utf8Step::Kind::Invalid:
        return fail("invalid utf-8 sequence of " + std::to_string(step.length) + " bytes from index " +
                    std::to_string(i));
      case Utf8Step::Kind::Incomplete:
        return fail("incomplete utf-8 byte sequence from index " + std::to_string(i));
    }
  }
  return {};
}

bool is_valid_utf8(std::string_view bytes) { return check_utf8(bytes).ok(); }

std::size_t utf8_cut_position(std::string_view bytes, std::size_t limit) {
  // At limit == size the text may end inside a character whose rest is still to come.
  if (limit > bytes.size()) return limit;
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

void append_utf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

}  // namespace quarn
