#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "bridge/json.h"

namespace quarn::host {

// The largest message a page may post: room for the largest the interface sends (a saved
// log of 200,000 long lines is far below it). Its nesting is bounded as every JSON reading
// is (kMaxJsonDepth, text/strict_json.h).
inline constexpr std::size_t kMaxPageMessageBytes = 128 * 1024 * 1024;

// {kind: "invoke", cmd, args}: a backend command.
struct InvokeMessage {
  std::string cmd;
  Json args;  // always an object
};

// {kind: "host", op, args}: a window-host facility.
struct HostMessage {
  std::string op;
  Json args;  // always an object
};

struct RefusedMessage {
  std::string error;
};

using WireMessage = std::variant<InvokeMessage, HostMessage, RefusedMessage>;

// Reads a message posted by a page, given as JSON text: a message larger than the bound is
// refused before it is parsed, one nested deeper than kMaxJsonDepth while it is parsed;
// so is anything that is not a well-formed invoke or host message, each with the error
// text the page receives.
WireMessage read_wire_message(std::string_view text);

// Sorts a message that is already parsed.
WireMessage parse_wire_message(const Json& message);

}  // namespace quarn::host
