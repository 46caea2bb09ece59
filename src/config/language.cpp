#include "config/language.h"

#include <iterator>
#include <stdexcept>
#include <system_error>

#include "app/app_identity.h"
#include "bridge/json.h"
#include "config/text_file.h"
#include "platform/paths.h"
#include "platform/replace_file.h"

namespace quarn {

namespace fs = std::filesystem;

fs::path language_file_path() {
  const std::optional<fs::path> root = platform::user_config_root();
  if (!root) throw std::runtime_error("failed to get config dir");
  return *root / kAppIdentifier / "user_language.json";
}

namespace {

// Walks the text for the parser and tells how far it has read, so that faults the
// parser cannot see (a repeated or missing `lang`) carry a line and column too.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator(const char* at, const char* base, std::size_t* consumed)
      : at_(at), base_(base), consumed_(consumed) {}
  reference operator*() const { return *at_; }
  CountingIterator& operator++() {
    ++at_;
    *consumed_ = static_cast<std::size_t>(at_ - base_);
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const CountingIterator& other) const { return at_ == other.at_; }
  bool operator!=(const CountingIterator& other) const { return at_ != other.at_; }

 private:
  const char* at_;
  const char* base_;
  std::size_t* consumed_;
};

struct LanguageFault {
  std::string text;
};

std::string strip_exception_tag(std::string message) {
  if (const auto end = message.find("] "); message.rfind("[json.exception.", 0) == 0 && end != std::string::npos) {
    message.erase(0, end + 2);
  }
  return message;
}

}  // namespace

void parse_language_setting(std::string_view text, std::string& lang, std::string& error) {
  lang.clear();
  error.clear();
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    error =
        "parse error at line 1, column 1: syntax error while parsing value - unexpected byte-order mark; "
        "expected '[', '{', or a literal";
    return;
  }
  std::size_t consumed = 0;
  // The column of the last byte the parser has read.
  auto here = [&] { return text_position(text, consumed == 0 ? 0 : consumed - 1); };
  bool seen_lang = false;
  bool lang_value_next = false;
  Json::parser_callback_t watch = [&](int depth, Json::parse_event_t event, Json& parsed) -> bool {
    using E = Json::parse_event_t;
    if (depth == 0 && (event == E::value || event == E::array_start)) {
      throw LanguageFault{"invalid type: expected an object with a string field `lang` at " + here()};
    }
    if (lang_value_next && depth == 1 && (event == E::value || event == E::object_start || event == E::array_start)) {
      lang_value_next = false;
      if (event != E::value || !parsed.is_string()) {
        throw LanguageFault{"invalid type for field `lang`: expected a string at " + here()};
      }
      lang = parsed.get<std::string>();
      return true;
    }
    if (depth == 1 && event == E::key && parsed.is_string() && parsed.get_ref<const std::string&>() == "lang") {
      if (seen_lang) throw LanguageFault{"duplicate field `lang` at " + here()};
      seen_lang = true;
      lang_value_next = true;
    }
    if (depth == 0 && event == E::object_end && !seen_lang) {
      throw LanguageFault{"missing field `lang` at " + here()};
    }
    return true;
  };
  const CountingIterator first(text.data(), text.data(), &consumed);
  const CountingIterator last(text.data() + text.size(), text.data(), &consumed);
  try {
    const Json parsed = Json::parse(first, last, watch, true, false);
    (void)parsed;
  } catch (const LanguageFault& fault) {
    lang.clear();
    error = fault.text;
  } catch (const Json::exception& e) {
    lang.clear();
    error = strip_exception_tag(e.what());
  }
}

LanguageAnswer load_language(const fs::path& file) {
  if (!path_exists(file)) return {true, "en"};
  std::string text;
  if (std::string fault = read_utf8_file(file, text); !fault.empty()) return {false, fault};
  std::string lang, error;
  parse_language_setting(text, lang, error);
  if (!error.empty()) return {false, error};
  return {true, lang};
}

std::string language_file_content(const std::string& lang) {
  Json record = Json::object();
  record["lang"] = lang;
  return record.dump();
}

std::string save_language(const fs::path& file, const std::string& lang) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) return ec.message();

  std::string content;
  try {
    content = language_file_content(lang);
  } catch (const Json::exception& e) {
    return strip_exception_tag(e.what());
  }
  return platform::replace_file(file, content);
}

}  // namespace quarn
