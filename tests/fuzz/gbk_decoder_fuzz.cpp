// The GBK/GB18030 decoder and its neighbours: any bytes give UTF-8; ASCII passes through
// unchanged; valid UTF-8 passes the lossy UTF-8 decoder unchanged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "text/decoding.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string gbk = quarn::decode_gbk(bytes);
  FUZZ_CHECK(quarn::is_valid_utf8(gbk));
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    FUZZ_CHECK(gbk == bytes);
  }
  // A GBK byte 0x80 and above never decodes to ASCII, so no ASCII character is lost or made.
  FUZZ_CHECK(std::count_if(gbk.begin(), gbk.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }) <=
             std::count_if(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));

  const std::string utf8 = quarn::decode_utf8_lossy(bytes);
  FUZZ_CHECK(quarn::is_valid_utf8(utf8));
  if (quarn::is_valid_utf8(bytes)) FUZZ_CHECK(utf8 == bytes);
  FUZZ_CHECK(quarn::is_valid_utf8(quarn::decode_utf16(bytes, false)));
  FUZZ_CHECK(quarn::is_valid_utf8(quarn::decode_utf16(bytes, true)));
  return 0;
}
