#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "bridge/json.h"
#include "bridge/result.h"

namespace quarn {

// Deepest nesting of arrays and objects that a JSON reading accepts. Real files nest a
// handful of levels; without a bound, a hostile file nested a hundred thousand levels
// deep parses fine and then overflows the stack when the value is copied or written.
inline constexpr int kMaxJsonDepth = 512;

// Where the parser stands, for texts of faults it cannot see itself.
class JsonPosition {
 public:
  explicit JsonPosition(std::string_view text, const std::size_t& consumed) : text_(text), consumed_(consumed) {}
  // "line L, column C" of the last byte read.
  std::string here() const;

 private:
  std::string_view text_;
  const std::size_t& consumed_;
};

// A reader's own check of each parse event (the library's callback arguments, plus the
// position); it refuses the text by returning a failure, whose text becomes the error.
using JsonWatch = std::function<Status(int depth, Json::parse_event_t event, const Json& parsed, const JsonPosition&)>;

// Parses one strict JSON value (RFC 8259): nothing but white space around it, no
// comments, no trailing commas, no byte-order mark, nesting at most kMaxJsonDepth
// levels. The error is the parser's description with line and column, without the
// library's "[json.exception...]" tag.
Result<Json> parse_strict_json(std::string_view text, const JsonWatch& watch = {});

// "line L, column C" of the byte offset `position` (columns count bytes from 1).
std::string text_position(std::string_view text, std::size_t position);

// The library's exception text without its "[json.exception.parse_error.101] " tag.
std::string without_exception_tag(std::string message);

}  // namespace quarn
