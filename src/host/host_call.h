#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/arguments.h"
#include "bridge/command.h"
#include "host/host_engine.h"

namespace quarn::host {

class HostCore;

// Sends `result` to the page: the value as JSON text, or the error.
void answer_page(PageReply& reply, const CommandResult& result);

// The reader of a host operation's arguments, with the host texts: "window.create:
// argument label must be a string", "... width must be a positive number", "path.join:
// argument parts must be a list of strings".
Arguments host_arguments(const Json& args, const std::string& op);

// One host operation being answered: who asked, what, and the promise the page waits on.
// The argument reads (through host_arguments) answer the page with the error when an
// argument does not fit, and then give nothing; an operation just returns.
class HostCall {
 public:
  HostCall(HostCore& core, WindowId caller, const std::string& op, const Json& args, std::unique_ptr<PageReply> reply);

  HostCore& core;
  const WindowId caller;
  const std::string& op;
  const Json& args;

  // A string that must be given.
  std::optional<std::string> string(const char* name);
  // A string that may be absent or null (then `into` keeps its value). False when refused.
  bool optional_string(const char* name, std::string& into);
  // A list of strings that must be given.
  std::optional<std::vector<std::string>> strings(const char* name);
  // A size in pixels, 1 to 100000, rounded; `fallback` when absent or null.
  std::optional<int> size(const char* name, int fallback);
  // True only for the boolean true.
  bool flag(const char* name) const;
  // The value as given, null when absent.
  Json value(const char* name) const;
  // File filters [{name, extensions}]: absent or null is none; entries that are not
  // objects, and names or extensions that are not strings, are skipped.
  std::optional<std::vector<FileFilter>> filters(const char* name);

  void resolve(const Json& value);
  void reject(const std::string& error);
  // Hands the reply to the core until HostCore::complete(id); dropped if the caller's
  // window closes first.
  std::uint64_t hold();

 private:
  // The value of `read`, or nothing after answering its error.
  template <typename T>
  std::optional<T> checked(Result<T> read) {
    if (read) return std::move(read).value();
    reject(read.error());
    return std::nullopt;
  }

  Arguments reader_;
  std::unique_ptr<PageReply> reply_;
};

}  // namespace quarn::host
