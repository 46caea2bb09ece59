#include <windows.h>

#include <cstdint>

#include "platform/text_decoding.h"

// UTF-8 and UTF-16 are decoded here by the WHATWG rules (one U+FFFD per maximal bad
// subsequence), which the conversion API does not promise on every Windows version. GBK
// goes through code page 936 one well-formed unit at a time, so a byte pair that the code
// page lacks becomes U+FFFD rather than the code page's default character.

namespace quarn::platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string decode_utf8(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    auto b = static_cast<unsigned char>(in[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    std::size_t needed;
    char32_t c;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      needed = 1;
      c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      needed = 2;
      c = b & 0x0F;
      if (b == 0xE0) lower = 0xA0;
      if (b == 0xED) upper = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      needed = 3;
      c = b & 0x07;
      if (b == 0xF0) lower = 0x90;
      if (b == 0xF4) upper = 0x8F;
    } else {
      append_utf8(out, kReplacement);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool bad = false;
    for (std::size_t k = 0; k < needed; ++k, ++j) {
      if (j >= in.size()) {
        bad = true;
        break;
      }
      auto t = static_cast<unsigned char>(in[j]);
      if (t < lower || t > upper) {
        bad = true;
        break;
      }
      lower = 0x80;
      upper = 0xBF;
      c = (c << 6) | (t & 0x3F);
    }
    // A bad byte is not consumed: it starts the next attempt.
    append_utf8(out, bad ? kReplacement : c);
    i = j;
  }
  return out;
}

std::string decode_utf16(std::string_view in, bool big_endian) {
  std::string out;
  out.reserve(in.size());
  auto unit_at = [&](std::size_t i) -> char16_t {
    auto a = static_cast<unsigned char>(in[i]);
    auto b = static_cast<unsigned char>(in[i + 1]);
    return static_cast<char16_t>(big_endian ? (a << 8) | b : (b << 8) | a);
  };
  std::size_t i = 0;
  while (i + 1 < in.size()) {
    char16_t unit = unit_at(i);
    i += 2;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 < in.size()) {
        char16_t next = unit_at(i);
        if (next >= 0xDC00 && next <= 0xDFFF) {
          i += 2;
          append_utf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (next - 0xDC00));
          continue;
        }
      }
      append_utf8(out, kReplacement);  // the unit after it is decoded on its own
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      append_utf8(out, kReplacement);
    } else {
      append_utf8(out, unit);
    }
  }
  if (i < in.size()) append_utf8(out, kReplacement);  // an odd last byte
  return out;
}

// One multi-byte unit through a code page; false when the code page has no character for it.
bool through_code_page(UINT code_page, const char* bytes, int size, std::string& out) {
  wchar_t wide[4];
  int n = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes, size, wide, 4);
  if (n <= 0) return false;
  for (int k = 0; k < n;) {
    char32_t c = wide[k++];
    if (c >= 0xD800 && c <= 0xDBFF && k < n && wide[k] >= 0xDC00 && wide[k] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(wide[k++]) - 0xDC00);
    }
    append_utf8(out, c);
  }
  return true;
}

// The WHATWG GBK (gb18030) decoder's byte structure.
std::string decode_gbk(std::string_view in) {
  std::string out;
  out.reserve(in.size() * 3 / 2);
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(in[i]); };
  std::size_t i = 0;
  while (i < in.size()) {
    unsigned char lead = at(i);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    if (lead == 0x80) {
      append_utf8(out, 0x20AC);
      ++i;
      continue;
    }
    if (lead == 0xFF || i + 1 >= in.size()) {
      append_utf8(out, kReplacement);
      ++i;
      continue;
    }
    unsigned char second = at(i + 1);
    if (second >= 0x30 && second <= 0x39) {
      // Four-byte form: lead, digit, 0x81-0xFE, digit. Its BMP part is a table that only
      // code page 54936 holds; where the system lacks it, that part stays U+FFFD.
      bool third_ok = i + 2 < in.size() && at(i + 2) >= 0x81 && at(i + 2) <= 0xFE;
      bool fourth_ok = third_ok && i + 3 < in.size() && at(i + 3) >= 0x30 && at(i + 3) <= 0x39;
      if (fourth_ok) {
        char32_t pointer = (at(i) - 0x81) * 12600 + (at(i + 1) - 0x30) * 1260 + (at(i + 2) - 0x81) * 10 + (at(i + 3) - 0x30);
        if (pointer >= 189000 && pointer <= 1237575) {
          append_utf8(out, 0x10000 + pointer - 189000);  // beyond the BMP the mapping is linear
        } else if (pointer > 39419 || !through_code_page(54936, in.data() + i, 4, out)) {
          append_utf8(out, kReplacement);
        }
        i += 4;
      } else if (i + 2 >= in.size() || (third_ok && i + 3 >= in.size())) {
        // Cut short by the end of the input: one replacement for the whole rest.
        append_utf8(out, kReplacement);
        i = in.size();
      } else {
        // Not a four-byte unit: the lead is bad and the rest is read again.
        append_utf8(out, kReplacement);
        ++i;
      }
      continue;
    }
    if ((second >= 0x40 && second <= 0x7E) || (second >= 0x80 && second <= 0xFE)) {
      if (!through_code_page(936, in.data() + i, 2, out)) {
        append_utf8(out, kReplacement);
        if (second < 0x80) {
          i += 1;  // an ASCII trail byte is read again as itself
          continue;
        }
      }
      i += 2;
      continue;
    }
    append_utf8(out, kReplacement);
    i += second < 0x80 ? 1 : 2;  // an ASCII trail byte is read again as itself
  }
  return out;
}

}  // namespace

std::string decode_console_output(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return decode_utf8(bytes.substr(3));
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") return decode_utf16(bytes.substr(2), false);
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") return decode_utf16(bytes.substr(2), true);
  return decode_gbk(bytes);
}

}  // namespace quarn::platform
