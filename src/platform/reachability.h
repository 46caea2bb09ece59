#pragma once

#include <chrono>
#include <string>

#include "bridge/result.h"

namespace quarn::platform {

// Whether a board's IPv4 address answers an ICMP echo (ping) within `timeout`: how a
// hands-free station tells that an Ethernet board is connected and up, without speaking
// the tool's download protocol. One echo request per call. Fails (with the system's text)
// when the address is not IPv4 or this process may not send echo requests; answers false
// when nothing came back in time.
Result<bool> answers_echo(const std::string& ipv4, std::chrono::milliseconds timeout);

}  // namespace quarn::platform
