#include "bridge/arguments.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace quarn {
namespace {

// One read's outcome as text: the value dumped as JSON, or "error: " + the error text.
template <typename T>
std::string outcome(const Result<T>& result) {
  if (!result) return "error: " + result.error();
  if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    // A present string is dumped with its quotes, so a title that reads none cannot be mistaken
    // for an absent one.
    return result.value() ? Json(*result.value()).dump() : "none";
  } else {
    return Json(result.value()).dump();
  }
}

using Read = std::function<std::string(const Arguments&)>;

Read string_of(const std::string& name) {
  return [name](const Arguments& a) { return outcome(a.string(name)); };
}
Read strings_of(const std::string& name) {
  return [name](const Arguments& a) { return outcome(a.strings(name)); };
}

struct Case {
  Json args;
  Read read;
  std::string expected;
};

// Null or an array in place of the whole object counts as a missing argument, as does a key in
// other letter case, while a key that is present but null is a type error. Surplus keys are
// ignored.
TEST(CommandArgumentsTest, ValuesAndTheCommandTexts) {
  const std::string missing = "error: missing required argument `dirPath` for command `get_storage_partitions`";
  const std::string invalid = "error: invalid argument `dirPath` for command `get_storage_partitions`: ";
  const std::string invalid_args = "error: invalid argument `args` for command `get_storage_partitions`: ";
  // Nested braces follow the JSON library's rule: a list made up only of pairs that start with a
  // string becomes an object, other lists an array. So {{"dirPath", "/img"}} is an object and
  // {"-a", "b c"} an array of two strings.
  const std::vector<Case> cases = {
      {{{"dirPath", "/img"}, {"ignored", 1}}, string_of("dirPath"), "\"/img\""},
      {{{"dirPath", ""}}, string_of("dirPath"), "\"\""},
      {Json::object(), string_of("dirPath"), missing},
      {{{"DirPath", "/img"}}, string_of("dirPath"), missing},
      {nullptr, string_of("dirPath"), missing},
      {Json::array({"dirPath"}), string_of("dirPath"), missing},
      {{{"dirPath", 5}},
       string_of("dirPath"),
       invalid + "[json.exception.type_error.302] type must be string, but is number"},
      {{{"dirPath", nullptr}},
       string_of("dirPath"),
       invalid + "[json.exception.type_error.302] type must be string, but is null"},
      {{{"dirPath", {"a"}}},
       string_of("dirPath"),
       invalid + "[json.exception.type_error.302] type must be string, but is array"},
      {{{"args", {"-a", "b c"}}}, strings_of("args"), "[\"-a\",\"b c\"]"},
      {{{"args", Json::array()}}, strings_of("args"), "[]"},
      {{{"args", nullptr}},
       strings_of("args"),
       invalid_args + "[json.exception.type_error.302] type must be array, but is null"},
      {{{"args", "-a"}},
       strings_of("args"),
       invalid_args + "[json.exception.type_error.302] type must be array, but is string"},
      {{{"args", {"-a", 1}}},
       strings_of("args"),
       invalid_args + "[json.exception.type_error.302] type must be string, but is number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    EXPECT_EQ(c.read(command_arguments(c.args, "get_storage_partitions")), c.expected);
  }
}

// The window host's texts are its own; the reader hands them everything they are made of.
std::string host_texts(const std::string& op, const ArgumentFault& fault) {
  // Only the expected kind and the name shape these texts, so a missing label and one of the wrong
  // type read the same. The fields problem and detail are checked in FaultsSayWhatWentWrong.
  switch (fault.expected) {
    case ArgumentKind::String:
      return op + ": argument " + fault.name + " must be a string";
    case ArgumentKind::StringList:
      return op + ": argument " + fault.name + " must be a list of strings";
    case ArgumentKind::Number:
      return op + ": argument " + fault.name + " must be a positive number";
    case ArgumentKind::Object:
      return op + ": " + fault.name + " must be an object";
    case ArgumentKind::List:
      return op + ": " + fault.name + " must be a list";
  }
  // Reached only by a kind the switch does not list, as each case above returns.
  return {};
}

// Unlike a required read, an optional one takes null as absent: width gives 800, title nothing,
// args {} and filters [].
TEST(HostArgumentsTest, OptionalReadsAndTheCallersOwnTexts) {
  // 800 is the default and the limits are inclusive: 1 and 100000 pass, 0 and 100001 are refused.
  // 99.5 comes back as 100, so the fraction is rounded, not cut.
  auto width = [](const Arguments& a) { return outcome(a.optional_number("width", 800, 1, 100000)); };
  auto title = [](const Arguments& a) { return outcome(a.optional_string("title")); };
  auto args = [](const Arguments& a) { return outcome(a.optional_object("args")); };
  auto filters = [](const Arguments& a) { return outcome(a.optional_list("filters")); };
  // The args row expects b before a, so Json must keep keys in insertion order rather than sort
  // them.
  const std::vector<Case> cases = {
      {Json::object(), width, "800"},
      {{{"width", nullptr}}, width, "800"},
      {{{"width", 1024}}, width, "1024"},
      {{{"width", 99.5}}, width, "100"},
      {{{"width", 1}}, width, "1"},
      {{{"width", 100000}}, width, "100000"},
      {{{"width", 0}}, width, "error: op: argument width must be a positive number"},
      {{{"width", -3}}, width, "error: op: argument width must be a positive number"},
      {{{"width", 100001}}, width, "error: op: argument width must be a positive number"},
      {{{"width", "800"}}, width, "error: op: argument width must be a positive number"},
      {{{"width", true}}, width, "error: op: argument width must be a positive number"},
      {Json::object(), title, "none"},
      {{{"title", nullptr}}, title, "none"},
      {{{"title", "Logs"}}, title, "\"Logs\""},
      {{{"title", 3}}, title, "error: op: argument title must be a string"},
      {Json::object(), args, "{}"},
      {{{"args", nullptr}}, args, "{}"},
      {{{"args", {{"b", 1}, {"a", 2}}}}, args, "{\"b\":1,\"a\":2}"},
      {{{"args", "x"}}, args, "error: op: args must be an object"},
      {{{"args", Json::array()}}, args, "error: op: args must be an object"},
      {{{"filters", nullptr}}, filters, "[]"},
      {{{"filters", {1, "a"}}}, filters, "[1,\"a\"]"},
      {{{"filters", {{"name", "x"}}}}, filters, "error: op: filters must be a list"},
      {Json::object(), string_of("label"), "error: op: argument label must be a string"},
      {{{"parts", {"a", 2}}}, strings_of("parts"), "error: op: argument parts must be a list of strings"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    Arguments reader(c.args, [](const ArgumentFault& fault) { return host_texts("op", fault); });
    EXPECT_EQ(c.read(reader), c.expected);
  }
}

// The callback must run once per refused read, in the order of the reads: event is absent, label
// holds a number, and width is 0 where 1 to 10 is allowed.
TEST(HostArgumentsTest, FaultsSayWhatWentWrong) {
  std::vector<ArgumentFault> faults;
  const Json args = {{"label", 1}, {"width", 0}};
  Arguments reader(args, [&](const ArgumentFault& fault) {
    faults.push_back(fault);
    return std::string("refused");
  });
  EXPECT_FALSE(reader.string("event").ok());
  EXPECT_FALSE(reader.string("label").ok());
  EXPECT_FALSE(reader.optional_number("width", 1, 1, 10).ok());
  // ASSERT, not EXPECT: with fewer faults the indexing below would run past the end of the vector.
  ASSERT_EQ(faults.size(), 3u);
  EXPECT_EQ(faults[0].problem, ArgumentFault::Problem::Missing);
  EXPECT_EQ(faults[0].name, "event");
  EXPECT_EQ(faults[1].problem, ArgumentFault::Problem::WrongType);
  EXPECT_EQ(faults[1].detail, "[json.exception.type_error.302] type must be string, but is number");
  EXPECT_EQ(faults[2].problem, ArgumentFault::Problem::OutOfRange);
  EXPECT_EQ(faults[2].expected, ArgumentKind::Number);
}

// value() gives null both for a key that holds null and for an absent key, so a caller cannot tell
// the two apart by it.
TEST(HostArgumentsTest, FlagsAndRawValues) {
  const Json args = {{"directory", true}, {"multiple", "true"}, {"payload", {{"x", 1}}}, {"empty", nullptr}};
  Arguments reader(args, [](const ArgumentFault&) { return std::string(); });
  EXPECT_TRUE(reader.flag("directory"));
  EXPECT_FALSE(reader.flag("multiple")) << "only the boolean true switches on";
  EXPECT_FALSE(reader.flag("absent"));
  EXPECT_EQ(reader.value("payload"), Json({{"x", 1}}));
  EXPECT_TRUE(reader.value("empty").is_null());
  EXPECT_TRUE(reader.value("absent").is_null());
}

}  // namespace
}  // namespace quarn
