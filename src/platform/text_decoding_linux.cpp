// UTF-8 and UTF-16 follow the WHATWG decoders by hand (one U+FFFD per maximal bad
// subsequence). GBK goes through glibc's GB18030 converter: the framing of byte sequences
// and the error handling follow the WHATWG gb18030 decoder, and iconv only maps one
// complete two- or four-byte sequence to its character, so a malformed byte never
// derails the rest.
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/text_decoding.h"

namespace quarn::platform {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

class Gb18030Mapper {
 public:
  Gb18030Mapper() : cd_(::iconv_open("UTF-8", "GB18030")) {}
  ~Gb18030Mapper() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) ::iconv_close(cd_);
  }
  Gb18030Mapper(const Gb18030Mapper&) = delete;
  Gb18030Mapper& operator=(const Gb18030Mapper&) = delete;

  // Appends the character of one whole sequence; false when it names none.
  bool map(const char* sequence, std::size_t size, std::string& out) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return false;
    ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char input[4];
    for (std::size_t i = 0; i < size; ++i) input[i] = sequence[i];
    char output[16];
    char* in = input;
    char* o = output;
    std::size_t in_left = size;
    std::size_t out_left = sizeof output;
    if (::iconv(cd_, &in, &in_left, &o, &out_left) == static_cast<std::size_t>(-1) || in_left != 0) return false;
    out.append(output, static_cast<std::size_t>(o - output));
    return true;
  }

 private:
  iconv_t cd_;
};

bool in(unsigned char b, unsigned char low, unsigned char high) { return b >= low && b <= high; }

void append_code_point(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string decode_utf8(std::string_view bytes) {
  // Maximal-subpart replacement: a byte that breaks a sequence ends it with one U+FFFD
  // and is then read again on its own.
  std::string out;
  out.reserve(bytes.size());
  std::uint32_t cp = 0;
  int needed = 0;
  int seen = 0;
  unsigned lower = 0x80, upper = 0xBF;
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (needed == 0) {
      start = i;
      if (b < 0x80) {
        out.push_back(static_cast<char>(b));
      } else if (b >= 0xC2 && b <= 0xDF) {
        needed = 1;
        cp = b & 0x1F;
      } else if (b >= 0xE0 && b <= 0xEF) {
        if (b == 0xE0) lower = 0xA0;
        if (b == 0xED) upper = 0x9F;
        needed = 2;
        cp = b & 0x0F;
      } else if (b >= 0xF0 && b <= 0xF4) {
        if (b == 0xF0) lower = 0x90;
        if (b == 0xF4) upper = 0x8F;
        needed = 3;
        cp = b & 0x07;
      } else {
        out += kReplacement;
      }
      continue;
    }
    if (b < lower || b > upper) {
      cp = 0;
      needed = seen = 0;
      lower = 0x80;
      upper = 0xBF;
      out += kReplacement;
      --i;  // read this byte again as the start of a sequence
      continue;
    }
    lower = 0x80;
    upper = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
    if (++seen == needed) {
      out.append(bytes.substr(start, static_cast<std::size_t>(needed) + 1));
      cp = 0;
      needed = seen = 0;
    }
  }
  if (needed != 0) out += kReplacement;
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
        append_code_point(out, 0x10000 + ((lead - 0xD800) << 10) + (unit - 0xDC00));
        lead = 0;
        continue;
      }
      out += kReplacement;  // the lead had no trail; this unit stands on its own
      lead = 0;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      lead = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      out += kReplacement;
    } else {
      append_code_point(out, unit);
    }
  }
  if (lead != 0 || i < bytes.size()) out += kReplacement;
  return out;
}

std::string decode_gbk(std::string_view bytes) {
  Gb18030Mapper mapper;
  std::string out;
  out.reserve(bytes.size() * 3 / 2);
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  while (i < n) {
    const unsigned char b = at(i);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    if (b == 0x80) {
      out += "\xE2\x82\xAC";  // U+20AC
      ++i;
      continue;
    }
    if (b == 0xFF) {
      out += kReplacement;
      ++i;
      continue;
    }
    // b is a lead byte 0x81..0xFE.
    if (i + 1 >= n) {
      out += kReplacement;
      break;
    }
    const unsigned char b2 = at(i + 1);
    if (in(b2, 0x30, 0x39)) {
      // Four-byte sequence: lead, digit, lead-range byte, digit.
      if (i + 2 >= n) {
        out += kReplacement;
        break;
      }
      if (!in(at(i + 2), 0x81, 0xFE)) {
        out += kReplacement;  // only the first byte is consumed
        i += 1;
        continue;
      }
      if (i + 3 >= n) {
        out += kReplacement;
        break;
      }
      if (!in(at(i + 3), 0x30, 0x39)) {
        out += kReplacement;
        i += 1;
        continue;
      }
      if (!mapper.map(bytes.data() + i, 4, out)) out += kReplacement;
      i += 4;
      continue;
    }
    if (in(b2, 0x40, 0x7E) || in(b2, 0x80, 0xFE)) {
      if (mapper.map(bytes.data() + i, 2, out)) {
        i += 2;
        continue;
      }
    }
    // No character: the lead is replaced; an ASCII second byte is read again on its own.
    out += kReplacement;
    i += b2 < 0x80 ? 1 : 2;
  }
  return out;
}

}  // namespace

std::string decode_console_output(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return decode_utf8(bytes.substr(3));
  if (bytes.substr(0, 2) == "\xFE\xFF") return decode_utf16(bytes.substr(2), true);
  if (bytes.substr(0, 2) == "\xFF\xFE") return decode_utf16(bytes.substr(2), false);
  return decode_gbk(bytes);
}

}  // namespace quarn::platform
