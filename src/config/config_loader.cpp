/*
 * Merges the common document, an optional burn flow document and the product folders named by the
 * common document into one. `load_all_configs` drives the other methods and returns at the first
 * failure, so a partial document never gets out. Unreadable or malformed files end the load, while
 * entries of the wrong shape are skipped, some with a warning.
 */
#include "config/config_loader.h"

#include <system_error>

#include "text/strict_json.h"
#include "text/text_file.h"
#include "text/utf8.h"

namespace quarn {

namespace fs = std::filesystem;

void ConfigLoader::line(std::ostream& stream, const std::string& text) {
  // One write per line keeps lines whole when commands run side by side.
  stream << (text + "\n") << std::flush;
}

Result<Json> ConfigLoader::read_json_file(const fs::path& path) {
  const std::string shown = path_text(path);
  line(out_, "Reading JSON file: " + shown);
  Result<std::string> text = read_utf8_file(path);
  if (!text) return fail("Failed to read file: " + shown, text.error());
  Result<Json> value = parse_strict_json(*text);
  if (!value) return fail("Failed to parse JSON: " + shown, value.error());
  return value;
}

// A missing folder gives an empty object and a warning, not a failure. Files are visited in the
// order the system lists them, which is not sorted, and that order decides the positions in the
// result.
Result<Json> ConfigLoader::load_product_configs(const fs::path& folder) {
  const std::string shown = path_text(folder);
  line(out_, "Scanning product config directory: " + shown);
  Json products = Json::object();
  if (!path_exists(folder)) {
    line(err_, "Warning: Product config directory does not exist: " + shown);
    return products;
  }
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return fail("Failed to read directory: " + shown, ec.message());
  // A failed increment turns the iterator into the end iterator, so the loop stops and `ec` is
  // checked after it.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path path = it->path();
    std::error_code kind_ec;
    // A separate error code keeps a failed type query from being taken for a listing error; such
    // an entry is just skipped. The extension test is case-sensitive: `a.json` is read, `a.JSON`
    // is not.
    if (!fs::is_regular_file(path, kind_ec) || path.extension() != ".json") continue;
    const std::string file = path_text(path);
    line(out_, "Processing product config file: " + file);
    Result<std::string> text = read_utf8_file(path);
    if (!text) return fail("Failed to read file: " + file, text.error());
    Result<Json> parsed = parse_strict_json(*text);
    if (!parsed) return fail("Failed to parse JSON in file: " + file, parsed.error());
    Json& document = *parsed;
    if (document.is_object() && document.contains("name") && document["name"].is_string()) {
      // Copied out first, because the document holding the name is moved into the map next.
      const std::string name = document["name"].get<std::string>();
      products[name] = std::move(document);  // a repeated name keeps its first position
      line(out_, "Added product '" + name + "' configuration to map");
    } else {
      line(err_, "Warning: JSON file " + file + " is missing 'name' field");
    }
  }
  if (ec) return fail("Failed to read directory entry", ec.message());
  return products;
}

Result<Json> ConfigLoader::load_all_configs() {
  line(out_, "Starting configuration loading process");

  const fs::path common_path = config_dir_ / "product_config/common_config.json";
  line(out_, "Loading common config from: " + path_text(common_path));
  Result<Json> common = read_json_file(common_path);
  if (!common.ok()) return common;
  Json document = std::move(*common);

  const fs::path flow_path = config_dir_ / "burn_flow_config.json";
  line(out_, "Loading burn flow config from: " + path_text(flow_path));
  Json burn_flow = Json::object();
  // Only absence is tolerated here: a burn flow file that exists but cannot be read or parsed
  // fails the whole load.
  if (!path_exists(flow_path)) {
    line(out_, "No burn_flow_config.json found, using empty config");
  } else {
    Result<Json> flow = read_json_file(flow_path);
    if (!flow.ok()) return flow;
    burn_flow = std::move(*flow);
  }

  // Points into `document`, so `document` must not gain members while the loop below still reads
  // the array.
  const Json* products = nullptr;
  if (document.is_object()) {
    if (auto it = document.find("products"); it != document.end() && it->is_array()) products = &*it;
  }
  if (products == nullptr) {
    line(out_, "Missing products array in common_config");
    return fail("products array missing in common_config");
  }

  line(out_, "Processing " + std::to_string(products->size()) + " products");
  Json combined = Json::object();
  for (const Json& element : *products) {
    // Elements that are not objects, or lack a string `product_config`, are passed over without a
    // message.
    if (!element.is_object()) continue;
    const auto member = element.find("product_config");
    if (member == element.end() || !member->is_string()) continue;
    const fs::path folder = config_dir_ / "product_config" / path_from_text(member->get<std::string>());
    const std::string shown = path_text(folder);
    if (!is_valid_utf8(shown)) continue;
    line(out_, "Loading product configurations from: " + shown);
    Result<Json> loaded = load_product_configs(folder);
    if (!loaded.ok()) return loaded;
    for (auto& [name, product] : loaded->items()) {
      line(out_, "Adding product '" + name + "' to combined config");
      // When two folders define the same product name, the later one replaces the value but the
      // first position stays.
      combined[name] = product;
    }
  }

  line(out_, "Merging all configurations");
  // Added only after the loop: a new member can reallocate the ordered object's storage and leave
  // `products` dangling.
  document["product_configs"] = std::move(combined);
  document["burn_flow_config"] = std::move(burn_flow);
  line(out_, "Configuration loading completed");
  return document;
}

}  // namespace quarn
