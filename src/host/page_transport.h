#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarn::host {

// The script an engine runs at the start of every document, before the interface's own:
// the core's page transport (page_transport.js, compiled in) bound to `channel`, a
// JavaScript expression the engine writes for its native way to carry a message:
//   "{request: (text) => ...}"  a channel that answers each message itself (a promise of
//                                the answer's JSON text); the engine reports each message
//                                with EngineHost::page_message and a PageReply.
//   "{send: (text) => ...}"     a one-way channel; the engine reports each message with
//                                EngineHost::page_envelope, and the core sends the answers
//                                back in its delivery scripts (run_script).
// The result is one statement; `channel` is evaluated where it is placed.
std::string page_transport_script(std::string_view channel);

// A message that came through a one-way channel: "<id>:<message as JSON text>".
struct PageEnvelope {
  std::uint64_t id = 0;
  std::string_view text;
};

// Reads the id in front of a message; nothing when it does not start with one (1 to 15
// decimal digits and a colon).
std::optional<PageEnvelope> read_page_envelope(std::string_view message);

}  // namespace quarn::host
