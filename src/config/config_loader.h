#pragma once

#include <filesystem>
#include <ostream>
#include <string>

#include "bridge/json.h"
#include "bridge/result.h"

namespace quarn {

// Builds the combined configuration document from the files below one configuration
// directory. Progress lines go to `out`, warnings to `err`. An error is the outermost
// context text ("Failed to parse JSON: " + path), with the system's or the parser's text
// as its cause.
class ConfigLoader {
 public:
  ConfigLoader(std::filesystem::path config_dir, std::ostream& out, std::ostream& err)
      : config_dir_(std::move(config_dir)), out_(out), err_(err) {}

  Result<Json> load_all_configs();
  Result<Json> read_json_file(const std::filesystem::path& path);
  // Product name -> product document, in insertion order.
  Result<Json> load_product_configs(const std::filesystem::path& folder);

 private:
  void line(std::ostream& stream, const std::string& text);

  std::filesystem::path config_dir_;
  std::ostream& out_;
  std::ostream& err_;
};

}  // namespace quarn
