#pragma once

// The typed way to declare a backend command, once: its name, its arguments and its
// answer type. The arguments are read from the declaration, in order, with the command
// texts, and handed to the body as typed values; the same declaration is what the
// interface's TypeScript declarations are written from (tools/command-export).
//
//   dispatcher.add(task<std::string>("save_text_file", args(text("path"), text("text")),
//                                    [](const std::string& path, const std::string& text) {
//                                      return save_text_file(path, text);
//                                    }));
//
// A body may take the CommandContext& first. An async body takes the context and the
// reply first, then the arguments.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "bridge/arguments.h"
#include "bridge/command.h"
#include "bridge/json.h"
#include "bridge/result.h"

namespace quarn {

// A string usable as a template argument: Shape<"ImageIdentity", "records/api">.
template <std::size_t N>
struct Literal {
  char value[N];
  constexpr Literal(const char (&text)[N]) { std::copy_n(text, N, value); }
};

// A JSON value whose shape the interface declares as `Name` in `Module` (relative to
// ui/src), or a TypeScript type expression when `Module` is empty.
template <Literal Name, Literal Module = "">
struct Shape {};
// A JSON array of T.
template <typename T>
struct ListOf {};

// The TypeScript type of a C++ answer or argument type.
template <typename T>
struct TsTypeOf;
template <>
struct TsTypeOf<std::string> {
  static TsType get() { return {"string", "", ""}; }
};
template <>
struct TsTypeOf<std::nullptr_t> {
  static TsType get() { return {"null", "", ""}; }
};
template <>
struct TsTypeOf<int> {
  static TsType get() { return {"number", "", ""}; }
};
template <>
struct TsTypeOf<std::vector<std::string>> {
  static TsType get() { return {"string[]", "", ""}; }
};
template <Literal Name, Literal Module>
struct TsTypeOf<Shape<Name, Module>> {
  static TsType get() {
    const std::string module = Module.value;
    return {Name.value, module.empty() ? "" : Name.value, module};
  }
};
template <typename T>
struct TsTypeOf<ListOf<T>> {
  static TsType get() {
    TsType item = TsTypeOf<T>::get();
    item.text += "[]";
    return item;
  }
};

// ---- Argument declarations: each knows its name, its TypeScript type and how it is read.

// A required string or list of strings: absent is missing; null or another type is invalid.
template <typename T>
struct Required {
  using Value = T;
  std::string_view name;
  CommandSignature::Argument describe() const { return {std::string(name), TsTypeOf<T>::get(), false}; }
  Result<T> read(const Arguments& args) const {
    if constexpr (std::is_same_v<T, std::string>) {
      return args.string(name);
    } else {
      return args.strings(name);
    }
  }
};

// An optional string: absent and null are "not given".
struct OptionalText {
  using Value = std::optional<std::string>;
  std::string_view name;
  CommandSignature::Argument describe() const { return {std::string(name), {"string | null", "", ""}, true}; }
  Result<Value> read(const Arguments& args) const { return args.optional_string(name); }
};

// An optional number within [low, high], rounded to an integer; `fallback` when not given.
struct BoundedNumber {
  using Value = int;
  std::string_view name;
  int fallback;
  int low;
  int high;
  CommandSignature::Argument describe() const { return {std::string(name), {"number", "", ""}, true}; }
  Result<int> read(const Arguments& args) const { return args.optional_number(name, fallback, low, high); }
};

// A required JSON value of the shape `S`, taken as given (the body checks its inside);
// absent or null is missing.
template <typename S>
struct JsonValue {
  using Value = Json;
  std::string_view name;
  CommandSignature::Argument describe() const { return {std::string(name), TsTypeOf<S>::get(), false}; }
  Result<Json> read(const Arguments& args) const { return args.required_value(name); }
};

// An optional JSON value of the shape `S`, taken as given; null when absent (or null).
template <typename S>
struct OptionalJsonValue {
  using Value = Json;
  std::string_view name;
  CommandSignature::Argument describe() const {
    TsType type = TsTypeOf<S>::get();
    type.text += " | null";
    return {std::string(name), type, true};
  }
  Result<Json> read(const Arguments& args) const { return args.value(name); }
};

inline Required<std::string> text(std::string_view name) { return {name}; }
inline Required<std::vector<std::string>> texts(std::string_view name) { return {name}; }
inline OptionalText optional_text(std::string_view name) { return {name}; }
inline BoundedNumber number(std::string_view name, int fallback, int low, int high) {
  return {name, fallback, low, high};
}
template <typename S>
JsonValue<S> json(std::string_view name) {
  return {name};
}
template <typename S>
OptionalJsonValue<S> optional_json(std::string_view name) {
  return {name};
}

// The arguments of one command, in reading order.
template <typename... Declarations>
struct ArgumentList {
  std::tuple<Declarations...> declarations;
};
template <typename... Declarations>
ArgumentList<Declarations...> args(Declarations... declarations) {
  return {std::tuple<Declarations...>(std::move(declarations)...)};
}

namespace declaration {

template <typename Answer, typename... Declarations>
CommandSignature signature(const ArgumentList<Declarations...>& list) {
  CommandSignature signature;
  signature.declared = true;
  std::apply([&](const auto&... d) { (signature.arguments.push_back(d.describe()), ...); }, list.declarations);
  signature.answer = TsTypeOf<Answer>::get();
  return signature;
}

// Reads every argument in order and calls `use` with their values, or answers the first
// failure's text.
template <typename... Declarations, typename Use>
auto with_values(const Arguments& args, const ArgumentList<Declarations...>& list, Use&& use)
    -> decltype(use(std::declval<typename Declarations::Value>()...)) {
  return std::apply(
      [&](const auto&... d) {
        // A braced list evaluates in order: each argument is read once, left to right.
        std::tuple<Result<typename Declarations::Value>...> read{d.read(args)...};
        return std::apply(
            [&](auto&... results) -> decltype(use(std::declval<typename Declarations::Value>()...)) {
              const std::string* error = nullptr;
              ((error == nullptr && !results.ok() ? (error = &results.error(), 0) : 0), ...);
              if (error != nullptr) return fail(*error);
              return use(std::move(*results)...);
            },
            read);
      },
      list.declarations);
}

}  // namespace declaration

// A command answered on the receiving thread, never queued; it takes no arguments.
template <typename Answer, typename Body>
Command at_once(const std::string& name, Body body) {
  Command command = Command::answered_at_once(name, [body = std::move(body)]() -> CommandResult { return body(); });
  command.signature = declaration::signature<Answer>(ArgumentList<>{});
  return command;
}

// A command that runs as a task on the worker pool: body(values...) or
// body(CommandContext&, values...), answering anything a CommandResult is made of.
template <typename Answer, typename... Declarations, typename Body>
Command task(const std::string& name, ArgumentList<Declarations...> list, Body body) {
  CommandSignature signature = declaration::signature<Answer>(list);
  Command command = Command::task(
      name,
      [list = std::move(list), body = std::move(body)](const Arguments& args, CommandContext& ctx) -> CommandResult {
        return declaration::with_values(args, list, [&](auto&&... values) -> CommandResult {
          if constexpr (std::is_invocable_v<Body&, CommandContext&, typename Declarations::Value...>) {
            return body(ctx, std::forward<decltype(values)>(values)...);
          } else {
            return body(std::forward<decltype(values)>(values)...);
          }
        });
      });
  command.signature = std::move(signature);
  return command;
}

template <typename Answer, typename Body>
Command task(const std::string& name, Body body) {
  return task<Answer>(name, ArgumentList<>{}, std::move(body));
}

// A command that runs as its own task and answers through `reply`, exactly once:
// body(CommandContext, Reply, values...).
template <typename Answer, typename... Declarations, typename Body>
Command async_task(const std::string& name, ArgumentList<Declarations...> list, Body body) {
  CommandSignature signature = declaration::signature<Answer>(list);
  Command command = Command::async_task(
      name, [list = std::move(list), body = std::move(body)](const Arguments& args, CommandContext ctx, Reply reply) {
        Status read = declaration::with_values(args, list, [&](auto&&... values) -> Status {
          body(std::move(ctx), std::move(reply), std::forward<decltype(values)>(values)...);
          return {};
        });
        if (!read) reply(fail(read.error()));
      });
  command.signature = std::move(signature);
  return command;
}

// An event, with the TypeScript type of its payload.
template <typename Payload>
EventSignature event(std::string name) {
  return {std::move(name), TsTypeOf<Payload>::get()};
}

}  // namespace quarn
