#include "text/decoding.h"

#include <cstdint>
#include <optional>

#include "platform/text_decoding.h"
#include "text/utf8.h"

namespace quarn {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool in(unsigned char b, unsigned char low, unsigned char high) { return b >= low && b <= high; }

// One four-byte GB18030 sequence. Beyond the BMP the mapping is linear; the BMP part is
// a table the platform holds.
void append_four_byte(std::string_view sequence, std::string& out) {
  auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(sequence[k])); };
  const std::uint32_t pointer = (at(0) - 0x81) * 12600 + (at(1) - 0x30) * 1260 + (at(2) - 0x81) * 10 + (at(3) - 0x30);
  if (pointer >= 189000 && pointer <= 1237575) {
    append_utf8(out, 0x10000 + pointer - 189000);
    return;
  }
  std::optional<char32_t> character = pointer <= 39419 ? platform::gb18030_character(sequence) : std::nullopt;
  append_utf8(out, character.value_or(kReplacement));
}

}  // namespace

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Step step = read_utf8(bytes, i);
    if (step.kind == Utf8Step::Kind::Character) {
      out.append(bytes.substr(i, step.length));
    } else {
      append_utf8(out, kReplacement);  // the byte that broke the sequence is read again
    }
    i += step.length;
  }
  return out;
}

std::string decode_utf16(std::string_view bytes, bool big_endian) {
  std::string out;
  out.reserve(bytes.size());
  std::uint32_t lead = 0;  // a pending lead surrogate, 0 when none
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
    const std::uint32_t unit = big_endian ? (b0 << 8 | b1) : (b1 << 8 | b0);
    if (lead != 0) {
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        append_utf8(out, 0x10000 + ((lead - 0xD800) << 10) + (unit - 0xDC00));
        lead = 0;
        continue;
      }
      append_utf8(out, kReplacement);  // the lead had no trail; this unit stands on its own
      lead = 0;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      lead = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      append_utf8(out, kReplacement);
    } else {
      append_utf8(out, unit);
    }
  }
  // A lead surrogate or an odd byte left at the end: one error for both.
  if (lead != 0 || i < bytes.size()) append_utf8(out, kReplacement);
  return out;
}

std::string decode_gbk(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 3 / 2);
  const std::size_t n = bytes.size();
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = at(i);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    if (b == 0x80) {
      append_utf8(out, 0x20AC);
      ++i;
      continue;
    }
    if (b == 0xFF) {
      append_utf8(out, kReplacement);
      ++i;
      continue;
    }
    // b is a lead byte 0x81..0xFE. Cut short by the end of the input: one replacement
    // for the whole rest.
    if (i + 1 >= n) {
      append_utf8(out, kReplacement);
      break;
    }
    const unsigned char b2 = at(i + 1);
    if (in(b2, 0x30, 0x39)) {
      // Four-byte sequence: lead, digit, lead-range byte, digit.
      if (i + 2 >= n || (in(at(i + 2), 0x81, 0xFE) && i + 3 >= n)) {
        append_utf8(out, kReplacement);
        break;
      }
      if (!in(at(i + 2), 0x81, 0xFE) || !in(at(i + 3), 0x30, 0x39)) {
        append_utf8(out, kReplacement);  // only the lead is consumed; the rest is read again
        i += 1;
        continue;
      }
      append_four_byte(bytes.substr(i, 4), out);
      i += 4;
      continue;
    }
    if (in(b2, 0x40, 0x7E) || in(b2, 0x80, 0xFE)) {
      if (std::optional<char32_t> character = platform::gb18030_character(bytes.substr(i, 2))) {
        append_utf8(out, *character);
        i += 2;
        continue;
      }
    }
    // No character: the lead is replaced; an ASCII second byte is read again on its own.
    append_utf8(out, kReplacement);
    i += b2 < 0x80 ? 1 : 2;
  }
  return out;
}

std::string decode_console_output(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return decode_utf8_lossy(bytes.substr(3));
  if (bytes.substr(0, 2) == "\xFE\xFF") return decode_utf16(bytes.substr(2), true);
  if (bytes.substr(0, 2) == "\xFF\xFE") return decode_utf16(bytes.substr(2), false);
  return decode_gbk(bytes);
}

}  // namespace quarn
