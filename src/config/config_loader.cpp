#include "config/config_loader.h"

#include <system_error>

#include "config/text_file.h"

namespace quarn {

namespace fs = std::filesystem;

namespace {

ConfigError error_of(std::string message, std::string cause = {}) {
  ConfigError error;
  error.chain.push_back(std::move(message));
  if (!cause.empty()) error.chain.push_back(std::move(cause));
  return error;
}

template <typename T>
ConfigResult<T> fail(ConfigError error) {
  ConfigResult<T> result;
  result.error = std::move(error);
  return result;
}

}  // namespace

void ConfigLoader::line(std::ostream& stream, const std::string& text) {
  // One write per line keeps lines whole when commands run side by side.
  stream << (text + "\n") << std::flush;
}

ConfigResult<Json> ConfigLoader::read_json_file(const fs::path& path) {
  const std::string shown = path_text(path);
  line(out_, "Reading JSON file: " + shown);
  std::string text;
  if (std::string fault = read_utf8_file(path, text); !fault.empty()) {
    return fail<Json>(error_of("Failed to read file: " + shown, fault));
  }
  Json value;
  if (std::string fault = parse_strict_json(text, value); !fault.empty()) {
    return fail<Json>(error_of("Failed to parse JSON: " + shown, fault));
  }
  return {std::move(value), {}};
}

ConfigResult<Json> ConfigLoader::load_product_configs(const fs::path& folder) {
  const std::string shown = path_text(folder);
  line(out_, "Scanning product config directory: " + shown);
  Json products = Json::object();
  if (!path_exists(folder)) {
    line(err_, "Warning: Product config directory does not exist: " + shown);
    return {std::move(products), {}};
  }
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return fail<Json>(error_of("Failed to read directory: " + shown, ec.message()));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path path = it->path();
    std::error_code kind_ec;
    if (!fs::is_regular_file(path, kind_ec) || path.extension() != ".json") continue;
    const std::string file = path_text(path);
    line(out_, "Processing product config file: " + file);
    std::string text;
    if (std::string fault = read_utf8_file(path, text); !fault.empty()) {
      return fail<Json>(error_of("Failed to read file: " + file, fault));
    }
    Json document;
    if (std::string fault = parse_strict_json(text, document); !fault.empty()) {
      return fail<Json>(error_of("Failed to parse JSON in file: " + file, fault));
    }
    if (document.is_object() && document.contains("name") && document["name"].is_string()) {
      const std::string name = document["name"].get<std::string>();
      products[name] = std::move(document);  // a repeated name keeps its first position
      line(out_, "Added product '" + name + "' configuration to map");
    } else {
      line(err_, "Warning: JSON file " + file + " is missing 'name' field");
    }
  }
  if (ec) return fail<Json>(error_of("Failed to read directory entry", ec.message()));
  return {std::move(products), {}};
}

ConfigResult<Json> ConfigLoader::load_all_configs() {
  line(out_, "Starting configuration loading process");

  const fs::path common_path = config_dir_ / "product_config/common_config.json";
  line(out_, "Loading common config from: " + path_text(common_path));
  ConfigResult<Json> common = read_json_file(common_path);
  if (!common.ok()) return common;
  Json document = std::move(*common.value);

  const fs::path flow_path = config_dir_ / "burn_flow_config.json";
  line(out_, "Loading burn flow config from: " + path_text(flow_path));
  Json burn_flow = Json::object();
  if (!path_exists(flow_path)) {
    line(out_, "No burn_flow_config.json found, using empty config");
  } else {
    ConfigResult<Json> flow = read_json_file(flow_path);
    if (!flow.ok()) return flow;
    burn_flow = std::move(*flow.value);
  }

  const Json* products = nullptr;
  if (document.is_object()) {
    if (auto it = document.find("products"); it != document.end() && it->is_array()) products = &*it;
  }
  if (products == nullptr) {
    line(out_, "Missing products array in common_config");
    return fail<Json>(error_of("products array missing in common_config"));
  }

  line(out_, "Processing " + std::to_string(products->size()) + " products");
  Json combined = Json::object();
  for (const Json& element : *products) {
    if (!element.is_object()) continue;
    const auto member = element.find("product_config");
    if (member == element.end() || !member->is_string()) continue;
    const fs::path folder = config_dir_ / "product_config" / path_from_text(member->get<std::string>());
    const std::string shown = path_text(folder);
    if (!is_valid_utf8(shown)) continue;
    line(out_, "Loading product configurations from: " + shown);
    ConfigResult<Json> loaded = load_product_configs(folder);
    if (!loaded.ok()) return loaded;
    for (auto& [name, product] : loaded.value->items()) {
      line(out_, "Adding product '" + name + "' to combined config");
      combined[name] = product;
    }
  }

  line(out_, "Merging all configurations");
  document["product_configs"] = std::move(combined);
  document["burn_flow_config"] = std::move(burn_flow);
  line(out_, "Configuration loading completed");
  return {std::move(document), {}};
}

}  // namespace quarn
