#include "bridge/arguments.h"

#include <cmath>
#include <utility>

namespace quarn {
namespace {

// The JSON library's own description of why `value` is not a T, or "" when it is one.
template <typename T>
std::string conversion_error(const Json& value) {
  // Tries the conversion only for the exception text it may raise; the converted value is dropped.
  try {
    (void)value.get<T>();
  } catch (const Json::exception& e) {
    return e.what();
  }
  return {};
}

// The same description for types the library offers no conversion of its own to.
std::string wrong_type(const char* wanted, const Json& value) {
  return std::string("type must be ") + wanted + ", but is " + value.type_name();
}

// Shared by the optional reads, which is what makes an absent key and an explicit null equal for
// them.
bool given(const Json* value) { return value != nullptr && !value->is_null(); }

}  // namespace

Arguments::Arguments(const Json& object, ArgumentTexts texts) : object_(object), texts_(std::move(texts)) {}

// The pointer leads into the caller's object, without a copy. A non-object yields null for every
// name, so a required read on it reports Missing.
const Json* Arguments::find(std::string_view name) const {
  if (!object_.is_object()) return nullptr;
  auto found = object_.find(name);
  return found == object_.end() ? nullptr : &*found;
}

Failure Arguments::fault(ArgumentFault::Problem problem, std::string_view name, ArgumentKind expected,
                         std::string detail) const {
  return fail(texts_(ArgumentFault{problem, std::string(name), expected, std::move(detail)}));
}

Result<std::string> Arguments::string(std::string_view name) const {
  const Json* value = find(name);
  if (value == nullptr) return fault(ArgumentFault::Problem::Missing, name, ArgumentKind::String);
  if (!value->is_string()) {
    return fault(ArgumentFault::Problem::WrongType, name, ArgumentKind::String, conversion_error<std::string>(*value));
  }
  return value->get<std::string>();
}

Result<std::vector<std::string>> Arguments::strings(std::string_view name) const {
  const Json* value = find(name);
  if (value == nullptr) return fault(ArgumentFault::Problem::Missing, name, ArgumentKind::StringList);
  // The trial conversion is the check here, because it also covers the elements: ["a", 1] is an
  // array but is refused for its second entry.
  if (std::string error = conversion_error<std::vector<std::string>>(*value); !error.empty()) {
    return fault(ArgumentFault::Problem::WrongType, name, ArgumentKind::StringList, std::move(error));
  }
  return value->get<std::vector<std::string>>();
}

Result<std::optional<std::string>> Arguments::optional_string(std::string_view name) const {
  const Json* value = find(name);
  if (!given(value)) return std::optional<std::string>();
  if (!value->is_string()) {
    return fault(ArgumentFault::Problem::WrongType, name, ArgumentKind::String, conversion_error<std::string>(*value));
  }
  return std::optional<std::string>(value->get<std::string>());
}

// Common body of the object and list reads; any kind other than Object is treated as a list.
Result<Json> Arguments::optional_structure(std::string_view name, ArgumentKind kind) const {
  const bool object = kind == ArgumentKind::Object;
  const Json* value = find(name);
  if (!given(value)) return object ? Json::object() : Json::array();
  if (object ? !value->is_object() : !value->is_array()) {
    return fault(ArgumentFault::Problem::WrongType, name, kind, wrong_type(object ? "object" : "array", *value));
  }
  return *value;
}

Result<Json> Arguments::optional_object(std::string_view name) const {
  return optional_structure(name, ArgumentKind::Object);
}

Result<Json> Arguments::optional_list(std::string_view name) const {
  return optional_structure(name, ArgumentKind::List);
}

Result<int> Arguments::optional_number(std::string_view name, int fallback, int low, int high) const {
  const Json* value = find(name);
  if (!given(value)) return fallback;
  if (!value->is_number()) {
    return fault(ArgumentFault::Problem::WrongType, name, ArgumentKind::Number, wrong_type("number", *value));
  }
  double number = value->get<double>();
  // The range is tested before rounding: with bounds 1 and 10, 10.4 is refused although it would
  // round to 10. It also ensures the rounded value fits an int. NaN needs the separate test
  // because it passes both comparisons.
  if (!std::isfinite(number) || number < low || number > high) {
    return fault(ArgumentFault::Problem::OutOfRange, name, ArgumentKind::Number,
                 "must be from " + std::to_string(low) + " to " + std::to_string(high));
  }
  // Halves round away from zero, so 2.5 becomes 3.
  return static_cast<int>(std::lround(number));
}

// The string "true", the number 1 and null all read as false, without an error.
bool Arguments::flag(std::string_view name) const {
  const Json* value = find(name);
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

Json Arguments::value(std::string_view name) const {
  const Json* value = find(name);
  return value == nullptr ? Json() : *value;
}

Result<Json> Arguments::required_value(std::string_view name) const {
  const Json* value = find(name);
  // The fault's kind is not part of a missing argument's text.
  if (!given(value)) return fault(ArgumentFault::Problem::Missing, name, ArgumentKind::Object);
  return *value;
}

Arguments command_arguments(const Json& args, const std::string& command) {
  // The command name is copied into the text function, so it may go away before the reader does;
  // `args` is only referenced and may not.
  return Arguments(args, [command](const ArgumentFault& fault) {
    if (fault.problem == ArgumentFault::Problem::Missing) {
      return "missing required argument `" + fault.name + "` for command `" + command + "`";
    }
    // Wrong types and out-of-range numbers share this form and differ only in the detail.
    return "invalid argument `" + fault.name + "` for command `" + command + "`: " + fault.detail;
  });
}

}  // namespace quarn
