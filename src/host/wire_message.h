#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "bridge/json.h"

namespace quarn::host {

// Bounds on one message posted by a page. The size leaves room for the largest message the
// interface sends (a saved log of 200,000 long lines is far below it); the depth is far
// beyond any message it builds, and keeps the copying and writing of a message, which
// recurse once per level, away from the end of the stack.
inline constexpr std::size_t kMaxPageMessageBytes = 128 * 1024 * 1024;
inline constexpr std::size_t kMaxPageMessageDepth = 256;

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

// Reads a message posted by a page, given as JSON text: a message larger or nested deeper
// than the bounds above is refused before it is parsed; so is anything that is not a
// well-formed invoke or host message, each with the error text the page receives.
WireMessage read_wire_message(std::string_view text);

// Sorts a message that is already parsed.
WireMessage parse_wire_message(const Json& message);

}  // namespace quarn::host
