#include "host/wire_message.h"

namespace quarn::host {
namespace {

std::optional<Json> argument_object(const Json& message, const std::string& what, std::string& error) {
  auto found = message.find("args");
  if (found == message.end() || found->is_null()) return Json::object();
  if (!found->is_object()) {
    error = what + ": args must be an object";
    return std::nullopt;
  }
  return *found;
}

// True when arrays and objects in `text` nest deeper than `bound`. Brackets inside
// strings do not count; ill-formed text is left for the parser to refuse.
bool nests_deeper_than(std::string_view text, std::size_t bound) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > bound) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

}  // namespace

WireMessage read_wire_message(std::string_view text) {
  if (text.size() > kMaxPageMessageBytes) {
    return RefusedMessage{"unsupported message: larger than " + std::to_string(kMaxPageMessageBytes >> 20) + " MiB (" +
                          std::to_string(text.size()) + " bytes)"};
  }
  if (nests_deeper_than(text, kMaxPageMessageDepth)) {
    return RefusedMessage{"unsupported message: nested deeper than " + std::to_string(kMaxPageMessageDepth) +
                          " levels"};
  }
  Json message = Json::parse(text, nullptr, false);
  return parse_wire_message(message.is_discarded() ? Json() : message);
}

WireMessage parse_wire_message(const Json& message) {
  if (!message.is_object()) return RefusedMessage{"unsupported message: not an object"};
  auto kind = message.find("kind");
  if (kind == message.end() || !kind->is_string()) return RefusedMessage{"unsupported message: kind is missing"};

  std::string error;
  if (*kind == "invoke") {
    auto cmd = message.find("cmd");
    if (cmd == message.end() || !cmd->is_string()) return RefusedMessage{"invoke: cmd must be a string"};
    auto args = argument_object(message, "invoke " + cmd->get<std::string>(), error);
    if (!args) return RefusedMessage{error};
    return InvokeMessage{cmd->get<std::string>(), std::move(*args)};
  }
  if (*kind == "host") {
    auto op = message.find("op");
    if (op == message.end() || !op->is_string()) return RefusedMessage{"host: op must be a string"};
    auto args = argument_object(message, op->get<std::string>(), error);
    if (!args) return RefusedMessage{error};
    return HostMessage{op->get<std::string>(), std::move(*args)};
  }
  return RefusedMessage{"unsupported message kind " + kind->dump()};
}

}  // namespace quarn::host
