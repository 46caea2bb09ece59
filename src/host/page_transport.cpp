#include "host/page_transport.h"

namespace quarn::host {
namespace {

// The number in front of `message`'s first colon; `message` then starts after it.
std::optional<std::uint64_t> read_number(std::string_view& message) {
  constexpr std::size_t kMaxDigits = 15;  // below 2^53: every number the page can count to
  std::size_t colon = message.find(':');
  if (colon == 0 || colon == std::string_view::npos || colon > kMaxDigits) return std::nullopt;
  std::uint64_t number = 0;
  for (char c : message.substr(0, colon)) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
  }
  message.remove_prefix(colon + 1);
  return number;
}

}  // namespace

// Generated at build time from page_transport.js (page_transport_source.cpp.in).
extern const std::string_view kPageTransportSource;

std::string page_transport_script(std::string_view channel) {
  std::string script(kPageTransportSource);
  script += "\n(";
  script += channel;
  script += ");\n";
  return script;
}

std::optional<PageEnvelope> read_page_envelope(std::string_view message) {
  auto document = read_number(message);
  if (!document || *document == 0) return std::nullopt;
  auto id = read_number(message);
  if (!id) return std::nullopt;
  return PageEnvelope{*document, *id, message};
}

}  // namespace quarn::host
