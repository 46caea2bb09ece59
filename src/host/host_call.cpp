/*
 * Reads the arguments of one host operation and delivers its answer to the page. Reads that can
 * fail go through checked(), which rejects the call on a bad argument, so the operation only has
 * to return. The shared state is reply_: resolve, reject and hold each empty it, so the first of
 * them settles the call and later answers do nothing.
 */
#include "host/host_call.h"

#include "host/host_core.h"

namespace quarn::host {

Arguments host_arguments(const Json& args, const std::string& op) {
  // op is captured by value, so the error text does not depend on the caller's string staying
  // alive.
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

void answer_page(PageReply& reply, const CommandResult& result) {
  // The replace handler turns invalid UTF-8 in a value into replacement characters, where the
  // default handler would throw.
  if (result.ok()) {
    // JSON text keeps object member order, which the interface's lists rely on.
    reply.resolve(result.value().dump(-1, ' ', false, Json::error_handler_t::replace));
  } else {
    reply.reject(result.error());
  }
}

// op and args are kept as references, so both must outlive this object.
HostCall::HostCall(HostCore& core, WindowId caller, const std::string& op, const Json& args,
                   std::unique_ptr<PageReply> reply)
    : core(core), caller(caller), op(op), args(args), reader_(host_arguments(args, op)), reply_(std::move(reply)) {}

std::optional<std::string> HostCall::string(const char* name) { return checked(reader_.string(name)); }

bool HostCall::optional_string(const char* name, std::string& into) {
  // The outer optional is empty when the argument was refused, the inner one when it was absent;
  // absence leaves into untouched and still returns true.
  auto given = checked(reader_.optional_string(name));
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
    // Read with value(), which leaves the type check to this code, so a wrong type is skipped, not
    // refused: {"name": 5, "extensions": ["png", 7]} gives a filter with its default name and just
    // "png".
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

void HostCall::resolve(const Json& value) {
  if (reply_) answer_page(*std::exchange(reply_, nullptr), CommandResult::success(value));
}

void HostCall::reject(const std::string& error) {
  if (reply_) std::exchange(reply_, nullptr)->reject(error);
}

// Call this only while the reply is unanswered: the pointer is stored as it is, and
// HostCore::complete dereferences it.
std::uint64_t HostCall::hold() { return core.hold_reply(std::move(reply_), caller); }

}  // namespace quarn::host
