// The language file: any text is read or refused; a language that was read is stored in a
// form that reads back as the same language.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/language.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  quarn::Result<std::string> lang = quarn::parse_language_setting(text);
  if (!lang) {
    FUZZ_CHECK(!lang.error().empty());
    return 0;
  }
  quarn::Result<std::string> again = quarn::parse_language_setting(quarn::language_file_content(*lang));
  FUZZ_CHECK(again.ok());
  FUZZ_CHECK(*again == *lang);
  return 0;
}
