#include "text/strict_json.h"

#include <iterator>
#include <utility>

#include "text/decoding.h"

namespace quarn {
namespace {

// Walks the text for the parser and tells how far it has read, so that faults the
// parser cannot see (too deep, a reader's own) carry a line and column too.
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

// Carries a refusal out of the parser's callback.
struct Refusal {
  std::string text;
};

}  // namespace

std::string JsonPosition::here() const { return text_position(text_, consumed_ == 0 ? 0 : consumed_ - 1); }

std::string text_position(std::string_view text, std::size_t position) {
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t i = 0; i < position && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

std::string without_exception_tag(std::string message) {
  if (const auto end = message.find("] "); message.rfind("[json.exception.", 0) == 0 && end != std::string::npos) {
    message.erase(0, end + 2);
  }
  return message;
}

Result<Json> parse_strict_json(std::string_view text, const JsonWatch& watch) {
  // The parser would skip a UTF-8 byte-order mark; strict JSON has none.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    return fail(
        "parse error at line 1, column 1: syntax error while parsing value - unexpected byte-order mark; "
        "expected '[', '{', or a literal");
  }
  std::size_t consumed = 0;
  const JsonPosition position(text, consumed);
  Json::parser_callback_t check = [&](int depth, Json::parse_event_t event, Json& parsed) {
    const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
    if (opens && depth >= kMaxJsonDepth) {
      throw Refusal{"nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels at " + position.here()};
    }
    if (watch) {
      if (Status verdict = watch(depth, event, parsed, position); !verdict) throw Refusal{verdict.error()};
    }
    return true;
  };
  const CountingIterator first(text.data(), text.data(), &consumed);
  const CountingIterator last(text.data() + text.size(), text.data(), &consumed);
  try {
    return Json::parse(first, last, check, true, false);
  } catch (const Refusal& refusal) {
    return fail(refusal.text);
  } catch (const Json::exception& e) {  // also a number out of range (1e400)
    // The parser quotes the bytes it read last, and may cut a character in two.
    return fail(decode_utf8_lossy(without_exception_tag(e.what())));
  }
}

}  // namespace quarn
