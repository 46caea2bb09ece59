#pragma once

#include <optional>
#include <string>
#include <variant>

#include "bridge/json.h"

namespace quarn::host {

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

// Sorts a message posted by a page; anything that is not a well-formed invoke or host
// message is refused with the error text the page receives.
WireMessage parse_wire_message(const Json& message);

// Reads argument `name` of host operation `op` from `args`. Nothing, with `error` set,
// when it is missing or of another type.
std::optional<std::string> string_argument(const Json& args, const char* name, const std::string& op,
                                           std::string& error);

// An optional positive size argument: `fallback` when absent or null, nothing with
// `error` set when present but not a positive number.
std::optional<int> size_argument(const Json& args, const char* name, int fallback, const std::string& op,
                                 std::string& error);

}  // namespace quarn::host
