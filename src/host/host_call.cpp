/*
 * Reads the arguments of one host operation and sends its answer back through HostCore. Most reads
 * pass through checked(), which rejects the call on a bad argument, so an empty result means the
 * page already has its error; flag() and value() never reject. These refusals, resolve() and
 * reject() all meet in answer(), where one flag lets only the first through. hold() sets the same
 * flag and returns an id for an answer that comes later.
 */
#include "host/host_call.h"

#include "host/host_core.h"

namespace quarn::host {

Arguments host_arguments(const Json& args, const std::string& op) {
  // Captured by copy, since the reader keeps this callback and may call it after the caller's
  // string is gone.
  return Arguments(args, [op](const ArgumentFault& fault) {
    std::string wanted;
    switch (fault.expected) {
      case ArgumentKind::String:
        wanted = "a string";
        break;
      case ArgumentKind::StringList:
        wanted = "a list of strings";
        break;
      case ArgumentKind::Object:
        wanted = "an object";
        break;
      case ArgumentKind::List:
        wanted = "a list";
        break;
      case ArgumentKind::Number:
        wanted = "a positive number";
        break;
    }
    return op + ": argument " + fault.name + " must be " + wanted;
  });
}

// Invalid UTF-8 in the value is replaced while dumping; the strict default would throw and leave
// the page unanswered.
Json answer_envelope(std::uint64_t message, const CommandResult& result) {
  // JSON text keeps object member order, which the interface's lists rely on.
  if (result.ok()) return Json{{"id", message}, {"ok", result.value().dump(-1, ' ', false, Json::error_handler_t::replace)}};
  return Json{{"id", message}, {"error", result.error()}};
}

HostCall::HostCall(HostCore& core, const Asker& asker, const std::string& op, const Json& args)
    : core(core), caller(asker.window), op(op), args(args), reader_(host_arguments(args, op)), asker_(asker) {}

std::optional<std::string> HostCall::string(const char* name) { return checked(reader_.string(name)); }

bool HostCall::optional_string(const char* name, std::string& into) {
  auto given = checked(reader_.optional_string(name));
  // Two layers: the outer is empty when the argument was refused, the inner when it was absent,
  // which still returns true.
  if (given && *given) into = std::move(**given);
  return given.has_value();
}

std::optional<std::vector<std::string>> HostCall::strings(const char* name) { return checked(reader_.strings(name)); }

std::optional<int> HostCall::size(const char* name, int fallback) {
  return checked(reader_.optional_number(name, fallback, 1, 100000));
}

bool HostCall::flag(const char* name) const { return reader_.flag(name); }

Json HostCall::value(const char* name) const { return reader_.value(name); }

std::optional<std::vector<FileFilter>> HostCall::filters(const char* name) {
  auto list = checked(reader_.optional_list(name));
  if (!list) return std::nullopt;
  std::vector<FileFilter> filters;
  for (const Json& entry : *list) {
    if (!entry.is_object()) continue;
    Arguments filter_arguments = host_arguments(entry, op);
    FileFilter filter;
    // Bad parts are skipped, not the whole filter: {"name": 5, "extensions": ["png", 7]} still
    // adds a filter, with its name left as it was and only "png".
    if (Json given = filter_arguments.value("name"); given.is_string()) filter.name = given.get<std::string>();
    if (Json extensions = filter_arguments.value("extensions"); extensions.is_array()) {
      for (const Json& extension : extensions) {
        if (extension.is_string()) filter.extensions.push_back(extension.get<std::string>());
      }
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

void HostCall::resolve(const Json& value) { answer(CommandResult::success(value)); }

void HostCall::reject(const std::string& error) { answer(CommandResult::failure(error)); }

void HostCall::answer(const CommandResult& result) {
  if (!std::exchange(answered_, true)) core.answer(asker_, result);
}

std::uint64_t HostCall::hold() {
  // From here resolve() and reject() on this call do nothing. The held answer is also dropped if
  // the page's document is replaced.
  answered_ = true;
  return core.hold_answer(asker_);
}

}  // namespace quarn::host
