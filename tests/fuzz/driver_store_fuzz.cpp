// The driver-store listing as the installer's console writes it: decoded by its byte-order
// mark (UTF-16, UTF-8) or as GBK, then parsed. Decoding never fails and yields UTF-8; every
// field is one trimmed line of that text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "devices/driver_service.h"
#include "fuzz/fuzz_check.h"
#include "text/decoding.h"
#include "text/unicode_space.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = quarn::decode_console_output(bytes);
  FUZZ_CHECK(quarn::is_valid_utf8(text));

  auto records = quarn::parse_driver_store_output(text);
  if (!records) return 0;
  for (const quarn::DriverStoreRecord& r : *records) {
    for (const std::string* field : {&r.published_name, &r.original_name, &r.provider_name, &r.class_name,
                                     &r.class_guid, &r.driver_version, &r.signer_name}) {
      FUZZ_CHECK(field->find('\n') == std::string::npos);
      FUZZ_CHECK(quarn::trim_unicode(*field) == *field);
      FUZZ_CHECK(text.find(*field) != std::string::npos);
    }
  }
  return 0;
}
