#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "bridge/json.h"

namespace quarn {

// An error with its chain of context: the outermost message first, the cause last.
struct ConfigError {
  std::vector<std::string> chain;
  const std::string& message() const { return chain.front(); }
};

template <typename T>
struct ConfigResult {
  std::optional<T> value;
  ConfigError error;  // meaningful when `value` is empty
  bool ok() const { return value.has_value(); }
};

// Builds the combined configuration document from the files below one configuration
// directory. Progress lines go to `out`, warnings to `err`.
class ConfigLoader {
 public:
  ConfigLoader(std::filesystem::path config_dir, std::ostream& out, std::ostream& err)
      : config_dir_(std::move(config_dir)), out_(out), err_(err) {}

  ConfigResult<Json> load_all_configs();
  ConfigResult<Json> read_json_file(const std::filesystem::path& path);
  // Product name -> product document, in insertion order.
  ConfigResult<Json> load_product_configs(const std::filesystem::path& folder);

 private:
  void line(std::ostream& stream, const std::string& text);

  std::filesystem::path config_dir_;
  std::ostream& out_;
  std::ostream& err_;
};

}  // namespace quarn
