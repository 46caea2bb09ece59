/*
 * Turns the text a page posts into an invoke message, a host message or a refusal with its error
 * text. The raw text is first checked for size and parsed, then sorted by its "kind"; text that is
 * already parsed enters at that second step. Failures come back as a RefusedMessage value, so a
 * caller handles the three variant alternatives.
 */
#include "host/wire_message.h"

#include "text/strict_json.h"

namespace quarn::host {
namespace {

// Missing and null args both become {}, which keeps the promise that args is an object. `what`
// only prefixes the error text.
Result<Json> argument_object(const Json& message, const std::string& what) {
  auto found = message.find("args");
  if (found == message.end() || found->is_null()) return Json::object();
  if (!found->is_object()) return fail(what + ": args must be an object");
  return *found;
}

}  // namespace

WireMessage read_wire_message(std::string_view text) {
  if (text.size() > kMaxPageMessageBytes) {
    // The shift turns bytes into MiB: 134217728 >> 20 is 128.
    return RefusedMessage{"unsupported message: larger than " + std::to_string(kMaxPageMessageBytes >> 20) + " MiB (" +
                          std::to_string(text.size()) + " bytes)"};
  }
  // A default Json is null, so empty text is refused as "not an object".
  if (text.empty()) return parse_wire_message(Json());  // nothing JSON could hold
  // Bounded in depth: a deeper message is refused while it is read, never built.
  auto message = parse_strict_json(text);
  if (!message) return RefusedMessage{"unsupported message: " + message.error()};
  return parse_wire_message(*message);
}

WireMessage parse_wire_message(const Json& message) {
  if (!message.is_object()) return RefusedMessage{"unsupported message: not an object"};
  auto kind = message.find("kind");
  if (kind == message.end() || !kind->is_string()) return RefusedMessage{"unsupported message: kind is missing"};

  if (*kind == "invoke") {
    auto cmd = message.find("cmd");
    if (cmd == message.end() || !cmd->is_string()) return RefusedMessage{"invoke: cmd must be a string"};
    auto args = argument_object(message, "invoke " + cmd->get<std::string>());
    if (!args) return RefusedMessage{args.error()};
    return InvokeMessage{cmd->get<std::string>(), std::move(*args)};
  }
  if (*kind == "host") {
    auto op = message.find("op");
    if (op == message.end() || !op->is_string()) return RefusedMessage{"host: op must be a string"};
    auto args = argument_object(message, op->get<std::string>());
    if (!args) return RefusedMessage{args.error()};
    return HostMessage{op->get<std::string>(), std::move(*args)};
  }
  return RefusedMessage{"unsupported message kind " + kind->dump()};
}

}  // namespace quarn::host
