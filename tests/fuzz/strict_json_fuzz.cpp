// Strict JSON reading: any bytes either parse or fail with a text; what parses can be
// written out (the step where a deeply nested value used to overflow the stack) and reads
// back as the same value.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "text/strict_json.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  quarn::Result<quarn::Json> parsed = quarn::parse_strict_json(text);
  if (!parsed) {
    FUZZ_CHECK(!parsed.error().empty());
    FUZZ_CHECK(quarn::is_valid_utf8(parsed.error()) || !quarn::is_valid_utf8(text));
    return 0;
  }
  const std::string written = parsed->dump();
  quarn::Result<quarn::Json> again = quarn::parse_strict_json(written);
  FUZZ_CHECK(again.ok());
  // NaN cannot be read, so every number compares equal to itself.
  FUZZ_CHECK(*again == *parsed);
  return 0;
}
