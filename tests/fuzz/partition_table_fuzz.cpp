// The partition descriptor reader on a real folder: the input is the *gpt.json text beside
// two images that exist. An answer lists at least one descriptor, none of the dropped kinds.
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

#include "fuzz/fuzz_check.h"
#include "images/partition_table.h"
#include "text/text_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path folder = quarn::fuzzing::scratch() / "images";
  static const bool images_written = [&] {
    quarn::testing::write_file(folder / "boot.img", "b");
    quarn::testing::write_file(folder / "system.img", "s");
    return true;
  }();
  (void)images_written;
  quarn::testing::write_file(folder / "x_gpt.json", std::string(reinterpret_cast<const char*>(data), size));

  std::ostream discard(nullptr);
  auto descriptors = quarn::read_storage_partitions(quarn::path_text(folder), discard);
  if (!descriptors) {
    FUZZ_CHECK(descriptors.error().starts_with("Error: "));
    return 0;
  }
  FUZZ_CHECK(!descriptors->empty());
  for (const std::string& d : *descriptors) {
    FUZZ_CHECK(d.find(" - base_name: ") != std::string::npos);
    FUZZ_CHECK(d.find("gpt") == std::string::npos && d.find("mbr") == std::string::npos &&
               d.find("userdata") == std::string::npos);
  }
  FUZZ_CHECK(quarn::format_descriptor_list(*descriptors).starts_with("[\n"));
  return 0;
}
