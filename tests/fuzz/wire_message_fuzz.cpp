// The window host's reading of a message posted by a page: any text is sorted into an
// invocation, a host operation or a refusal with a text; arguments are always an object.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "fuzz/fuzz_check.h"
#include "host/wire_message.h"
#include "text/strict_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  quarn::Result<quarn::Json> parsed = quarn::parse_strict_json(text);
  if (!parsed) return 0;
  const quarn::host::WireMessage message = quarn::host::parse_wire_message(*parsed);
  if (const auto* refused = std::get_if<quarn::host::RefusedMessage>(&message)) {
    FUZZ_CHECK(!refused->error.empty());
  } else if (const auto* invoke = std::get_if<quarn::host::InvokeMessage>(&message)) {
    FUZZ_CHECK(invoke->args.is_object());
    FUZZ_CHECK((*parsed)["kind"] == "invoke" && (*parsed)["cmd"] == invoke->cmd);
  } else {
    const auto& host = std::get<quarn::host::HostMessage>(message);
    FUZZ_CHECK(host.args.is_object());
    FUZZ_CHECK((*parsed)["kind"] == "host" && (*parsed)["op"] == host.op);
  }
  return 0;
}
