#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bridge/arguments.h"
#include "bridge/command.h"
#include "host/host_engine.h"

namespace quarn::host {

class HostCore;

// Who waits for an answer: the page's message `message` (its id) in the document
// `document` of `window` (WindowEntry::document).
struct Asker {
  WindowId window = 0;
  unsigned document = 0;
  std::uint64_t message = 0;
};

// The envelope answering `message` with `result`: {id, ok: <value as JSON text>} or
// {id, error}.
Json answer_envelope(std::uint64_t message, const CommandResult& result);

// The reader of a host operation's arguments, with the host texts: "window.create:
// argument label must be a string", "... width must be a positive number", "path.join:
// argument parts must be a list of strings".
Arguments host_arguments(const Json& args, const std::string& op);

// One host operation being answered: who asked, and what.
// The argument reads (through host_arguments) answer the page with the error when an
// argument does not fit, and then give nothing; an operation just returns.
class HostCall {
 public:
  HostCall(HostCore& core, const Asker& asker, const std::string& op, const Json& args);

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

  // The answer, at most one; the first counts.
  void resolve(const Json& value);
  void reject(const std::string& error);
  // Leaves the answer to HostCore::complete(id), later; dropped if the caller's window
  // closes first.
  std::uint64_t hold();

 private:
  // The value of `read`, or nothing after answering its error.
  template <typename T>
  std::optional<T> checked(Result<T> read) {
    if (read) return std::move(read).value();
    reject(read.error());
    return std::nullopt;
  }

  void answer(const CommandResult& result);

  Arguments reader_;
  Asker asker_;
  bool answered_ = false;
};

}  // namespace quarn::host
