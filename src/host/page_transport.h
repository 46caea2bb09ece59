#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarn::host {

// The script an engine runs at the start of every document, before the interface's own:
// the core's page transport (page_transport.js, compiled in) bound to `channel`, a
// JavaScript expression the engine writes for its native one-way way to carry a message:
//   "{send: (text) => ...}"
// The engine reports each message with EngineHost::page_envelope, and the core sends the
// answers back in its delivery scripts (run_script). The result is one statement;
// `channel` is evaluated where it is placed.
std::string page_transport_script(std::string_view channel);

// A message as the page transport sends it: "<document>:<id>:<message as JSON text>". The
// document is a token the transport draws once per document, so the core knows a new
// document by its first message.
struct PageEnvelope {
  std::uint64_t document = 0;
  std::uint64_t id = 0;
  std::string_view text;
};

// Reads the document token and the id in front of a message; nothing when it does not
// start with both (each 1 to 15 decimal digits followed by a colon, the token not 0).
std::optional<PageEnvelope> read_page_envelope(std::string_view message);

}  // namespace quarn::host
