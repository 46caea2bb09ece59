#include "config/language.h"

#include <system_error>

#include "base/app_identity.h"
#include "bridge/json.h"
#include "platform/paths.h"
#include "text/replace_file.h"
#include "text/strict_json.h"
#include "text/text_file.h"

namespace quarn {

namespace fs = std::filesystem;

Result<fs::path> language_file_path() {
  const std::optional<fs::path> root = platform::user_config_root();
  if (!root) return fail("failed to get config dir");
  return *root / kAppIdentifier / "user_language.json";
}

// For {"lang":"de"} the key event at depth 1 sets both flags, the value event stores "de", and the
// object's end at depth 0 finds `seen_lang` set. A `lang` key nested deeper arrives at a greater
// depth and is ignored.
Result<std::string> parse_language_setting(std::string_view text) {
  std::string lang;
  bool seen_lang = false;
  bool lang_value_next = false;
  auto watch = [&](int depth, Json::parse_event_t event, const Json& parsed, const JsonPosition& position) -> Status {
    using E = Json::parse_event_t;
    if (depth == 0 && (event == E::value || event == E::array_start)) {
      return fail("invalid type: expected an object with a string field `lang` at " + position.here());
    }
    // Tested before the key check, because the event after the `lang` key at this depth is its
    // value. An object or array start counts as a value of the wrong type, and so does null.
    if (lang_value_next && depth == 1 && (event == E::value || event == E::object_start || event == E::array_start)) {
      lang_value_next = false;
      if (event != E::value || !parsed.is_string()) {
        return fail("invalid type for field `lang`: expected a string at " + position.here());
      }
      lang = parsed.get<std::string>();
      return {};
    }
    if (depth == 1 && event == E::key && parsed.is_string() && parsed.get_ref<const std::string&>() == "lang") {
      // Refused here, since the parsed object would otherwise quietly keep just one of the two
      // values.
      if (seen_lang) return fail("duplicate field `lang` at " + position.here());
      seen_lang = true;
      lang_value_next = true;
    }
    if (depth == 0 && event == E::object_end && !seen_lang) return fail("missing field `lang` at " + position.here());
    return {};
  };
  Result<Json> parsed = parse_strict_json(text, watch);
  if (!parsed) return fail(parsed.error());
  return lang;
}

Result<std::string> load_language(const fs::path& file) {
  if (!path_exists(file)) return std::string("en");
  Result<std::string> text = read_utf8_file(file);
  if (!text) return text;
  return parse_language_setting(*text);
}

std::string language_file_content(const std::string& lang) {
  Json record = Json::object();
  record["lang"] = lang;
  return record.dump();
}

Status save_language(const fs::path& file, const std::string& lang) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) return fail(ec.message());

  std::string content;
  // `dump` throws when `lang` is not valid UTF-8; this happens before the file is touched, so the
  // old setting survives.
  try {
    content = language_file_content(lang);
  } catch (const Json::exception& e) {
    return fail(without_exception_tag(e.what()));
  }
  return replace_file(file, content);
}

}  // namespace quarn
