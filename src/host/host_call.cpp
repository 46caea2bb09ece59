#include "host/host_call.h"

#include <cmath>

#include "host/host_core.h"

namespace quarn::host {
namespace {

bool given(Json::const_iterator found, const Json& args) { return found != args.end() && !found->is_null(); }

}  // namespace

void answer_page(PageReply& reply, const CommandResult& result) {
  if (result.ok()) {
    // JSON text keeps object member order, which the interface's lists rely on.
    reply.resolve(result.value().dump(-1, ' ', false, Json::error_handler_t::replace));
  } else {
    reply.reject(result.error());
  }
}

HostCall::HostCall(HostCore& core, WindowId caller, const std::string& op, const Json& args,
                   std::unique_ptr<PageReply> reply)
    : core(core), caller(caller), op(op), args(args), reply_(std::move(reply)) {}

std::optional<std::string> HostCall::string(const char* name) {
  auto found = args.find(name);
  if (found == args.end() || !found->is_string()) {
    reject(op + ": argument " + name + " must be a string");
    return std::nullopt;
  }
  return found->get<std::string>();
}

bool HostCall::optional_string(const char* name, std::string& into) {
  auto found = args.find(name);
  if (!given(found, args)) return true;
  if (!found->is_string()) {
    reject(op + ": argument " + name + " must be a string");
    return false;
  }
  into = found->get<std::string>();
  return true;
}

std::optional<std::vector<std::string>> HostCall::strings(const char* name) {
  auto found = args.find(name);
  std::vector<std::string> values;
  bool fits = found != args.end() && found->is_array();
  for (auto item = fits ? found->begin() : Json::const_iterator(); fits && item != found->end(); ++item) {
    fits = item->is_string();
    if (fits) values.push_back(item->get<std::string>());
  }
  if (!fits) {
    reject(op + ": argument " + name + " must be a list of strings");
    return std::nullopt;
  }
  return values;
}

std::optional<int> HostCall::size(const char* name, int fallback) {
  auto found = args.find(name);
  if (!given(found, args)) return fallback;
  if (found->is_number()) {
    double value = found->get<double>();
    if (std::isfinite(value) && value >= 1 && value <= 100000) return static_cast<int>(std::lround(value));
  }
  reject(op + ": argument " + name + " must be a positive number");
  return std::nullopt;
}

bool HostCall::flag(const char* name) const {
  auto found = args.find(name);
  return found != args.end() && found->is_boolean() && found->get<bool>();
}

Json HostCall::value(const char* name) const {
  auto found = args.find(name);
  return found == args.end() ? Json() : *found;
}

std::optional<std::vector<FileFilter>> HostCall::filters(const char* name) {
  auto found = args.find(name);
  std::vector<FileFilter> filters;
  if (!given(found, args)) return filters;
  if (!found->is_array()) {
    reject(op + ": argument " + name + " must be a list");
    return std::nullopt;
  }
  for (const Json& entry : *found) {
    if (!entry.is_object()) continue;
    FileFilter filter;
    if (auto given_name = entry.find("name"); given_name != entry.end() && given_name->is_string()) {
      filter.name = given_name->get<std::string>();
    }
    if (auto extensions = entry.find("extensions"); extensions != entry.end() && extensions->is_array()) {
      for (const Json& extension : *extensions) {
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

std::uint64_t HostCall::hold() { return core.hold_reply(std::move(reply_), caller); }

}  // namespace quarn::host
