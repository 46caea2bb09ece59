#include "host/wire_message.h"

#include <cmath>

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

}  // namespace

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

std::optional<std::string> string_argument(const Json& args, const char* name, const std::string& op,
                                           std::string& error) {
  auto found = args.find(name);
  if (found == args.end() || !found->is_string()) {
    error = op + ": argument " + name + " must be a string";
    return std::nullopt;
  }
  return found->get<std::string>();
}

std::optional<int> size_argument(const Json& args, const char* name, int fallback, const std::string& op,
                                 std::string& error) {
  auto found = args.find(name);
  if (found == args.end() || found->is_null()) return fallback;
  if (found->is_number()) {
    double value = found->get<double>();
    if (std::isfinite(value) && value >= 1 && value <= 100000) return static_cast<int>(std::lround(value));
  }
  error = op + ": argument " + name + " must be a positive number";
  return std::nullopt;
}

}  // namespace quarn::host
