#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/json.h"
#include "bridge/result.h"

namespace quarn {

// What an argument was asked to be.
enum class ArgumentKind { String, StringList, Object, List, Number };

// Why one argument could not be read. The caller's texts turn it into its error.
struct ArgumentFault {
  enum class Problem { Missing, WrongType, OutOfRange };
  Problem problem;
  std::string name;
  ArgumentKind expected;
  std::string detail;  // the JSON library's description of a wrong type; the bounds when out of range
};

// The error texts of one family of callers (backend commands, window-host operations).
using ArgumentTexts = std::function<std::string(const ArgumentFault&)>;

// Reads named arguments from one JSON argument object, each once, into typed values; a
// read that fails answers the caller's error text. A value that is not an object has no
// arguments. Holds a reference: the object must outlive the reader.
//
// Required reads refuse an absent key as Missing and `null` as WrongType; optional reads
// take an absent key and `null` alike as "not given".
class Arguments {
 public:
  Arguments(const Json& object, ArgumentTexts texts);

  Result<std::string> string(std::string_view name) const;
  Result<std::vector<std::string>> strings(std::string_view name) const;

  Result<std::optional<std::string>> optional_string(std::string_view name) const;
  // An object; an empty object when not given.
  Result<Json> optional_object(std::string_view name) const;
  // An array of any values; an empty array when not given.
  Result<Json> optional_list(std::string_view name) const;
  // A finite number within [low, high], rounded to the nearest integer; `fallback` when not given.
  Result<int> optional_number(std::string_view name, int fallback, int low, int high) const;

  // True only for the boolean true: a switch that anything else leaves off.
  bool flag(std::string_view name) const;
  // The value as given (any JSON), null when absent.
  Json value(std::string_view name) const;
  // The value as given (any JSON); absent and null alike are missing.
  Result<Json> required_value(std::string_view name) const;

  const Json& json() const { return object_; }

 private:
  const Json* find(std::string_view name) const;
  Result<Json> optional_structure(std::string_view name, ArgumentKind kind) const;
  Failure fault(ArgumentFault::Problem problem, std::string_view name, ArgumentKind expected,
                std::string detail = {}) const;

  const Json& object_;
  ArgumentTexts texts_;
};

// The readers of a backend command's arguments, with the command texts:
// "missing required argument `dirPath` for command `get_storage_partitions`" and
// "invalid argument `dirPath` for command `get_storage_partitions`: " + the JSON library's text.
Arguments command_arguments(const Json& args, const std::string& command);

}  // namespace quarn
