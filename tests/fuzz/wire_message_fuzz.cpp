// The window host's reading of a message posted by a page: any text is sorted into an
// invocation, a host operation or a refusal with a UTF-8 text; arguments are always an
// object, and what is accepted is what the text says.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "fuzz/fuzz_check.h"
#include "host/wire_message.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const quarn::host::WireMessage message = quarn::host::read_wire_message(text);
  if (const auto* refused = std::get_if<quarn::host::RefusedMessage>(&message)) {
    FUZZ_CHECK(!refused->error.empty());
    FUZZ_CHECK(quarn::is_valid_utf8(refused->error));
    return 0;
  }
  const quarn::Json parsed = quarn::Json::parse(text, nullptr, false);
  FUZZ_CHECK(parsed.is_object());
  if (const auto* invoke = std::get_if<quarn::host::InvokeMessage>(&message)) {
    FUZZ_CHECK(invoke->args.is_object());
    FUZZ_CHECK(parsed["kind"] == "invoke" && parsed["cmd"] == invoke->cmd);
  } else {
    const auto& host = std::get<quarn::host::HostMessage>(message);
    FUZZ_CHECK(host.args.is_object());
    FUZZ_CHECK(parsed["kind"] == "host" && parsed["op"] == host.op);
  }
  FUZZ_CHECK(!parsed.dump().empty());
  return 0;
}
