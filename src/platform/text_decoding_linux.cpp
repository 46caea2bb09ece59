// glibc's GB18030 converter maps one complete two- or four-byte sequence to its
// character; the framing of byte sequences and the error handling are text/decoding.cpp's.
#include <iconv.h>

#include <cstring>

#include "platform/text_decoding.h"

namespace quarn::platform {
namespace {

class Gb18030Mapper {
 public:
  Gb18030Mapper() : cd_(::iconv_open("UTF-32LE", "GB18030")) {}
  ~Gb18030Mapper() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) ::iconv_close(cd_);
  }
  Gb18030Mapper(const Gb18030Mapper&) = delete;
  Gb18030Mapper& operator=(const Gb18030Mapper&) = delete;

  std::optional<char32_t> map(std::string_view sequence) {
    if (cd_ == reinterpret_cast<iconv_t>(-1) || sequence.size() > 4) return std::nullopt;
    ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char input[4];
    std::memcpy(input, sequence.data(), sequence.size());
    unsigned char output[8];
    char* in = input;
    char* out = reinterpret_cast<char*>(output);
    std::size_t in_left = sequence.size();
    std::size_t out_left = sizeof output;
    if (::iconv(cd_, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1) || in_left != 0 ||
        sizeof output - out_left != 4) {
      return std::nullopt;
    }
    return static_cast<char32_t>(output[0] | output[1] << 8 | output[2] << 16 | output[3] << 24);
  }

 private:
  iconv_t cd_;
};

}  // namespace

std::optional<char32_t> gb18030_character(std::string_view sequence) {
  // One converter per thread: opening one costs far more than a conversion.
  thread_local Gb18030Mapper mapper;
  return mapper.map(sequence);
}

}  // namespace quarn::platform
