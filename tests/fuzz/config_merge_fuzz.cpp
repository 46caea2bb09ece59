// The configuration loader on a small generated tree. The input is the files' texts
// separated by NUL bytes (which no JSON text holds): common_config.json, then
// burn_flow_config.json (absent when there is no second part), then product files in the
// folder "k2". The merged document must be an object that can be written out.
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_loader.h"
#include "fuzz/fuzz_check.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      if (parts.size() == 5) break;  // at most three product files
      parts.emplace_back();
    } else {
      parts.back() += static_cast<char>(data[i]);
    }
  }

  const fs::path& root = quarn::fuzzing::scratch();
  std::error_code ignored;
  fs::remove_all(root / "product_config", ignored);
  fs::remove(root / "burn_flow_config.json", ignored);
  quarn::testing::write_file(root / "product_config/common_config.json", parts[0]);
  if (parts.size() > 1) quarn::testing::write_file(root / "burn_flow_config.json", parts[1]);
  for (std::size_t i = 2; i < parts.size(); ++i) {
    quarn::testing::write_file(root / "product_config/k2" / ("p" + std::to_string(i) + ".json"), parts[i]);
  }

  std::ostream discard(nullptr);
  quarn::ConfigLoader loader(root, discard, discard);
  quarn::Result<quarn::Json> merged = loader.load_all_configs();
  if (!merged) {
    FUZZ_CHECK(!merged.error().empty());
    return 0;
  }
  FUZZ_CHECK(merged->is_object());
  FUZZ_CHECK((*merged)["product_configs"].is_object());
  FUZZ_CHECK(merged->contains("burn_flow_config"));
  FUZZ_CHECK(!merged->dump().empty());
  return 0;
}
