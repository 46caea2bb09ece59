/*
 * Sends one echo request through the system's ICMP helper, which does the waiting and matching
 * itself, and sorts the outcome into answered, unreachable or failed.
 */
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format off
#include <iphlpapi.h>
#include <icmpapi.h>
// clang-format on

#include <vector>

#include "platform/reachability.h"
#include "platform/wide_text_windows.h"

namespace quarn::platform {

Result<bool> answers_echo(const std::string& ipv4, std::chrono::milliseconds timeout) {
  IN_ADDR address{};
  if (InetPtonA(AF_INET, ipv4.c_str(), &address) != 1) return fail("not an IPv4 address: " + ipv4);
  HANDLE icmp = IcmpCreateFile();
  if (icmp == INVALID_HANDLE_VALUE) return fail(system_error_text(GetLastError()));
  char payload[8] = "quarn";
  // Room for one reply record, the echoed payload and 8 spare bytes.
  std::vector<unsigned char> reply(sizeof(ICMP_ECHO_REPLY) + sizeof payload + 8);
  const DWORD answers = IcmpSendEcho(icmp, address.S_un.S_addr, payload, sizeof payload, nullptr, reply.data(),
                                     static_cast<DWORD>(reply.size()), static_cast<DWORD>(timeout.count()));
  // Read before the handle is closed, as that call may overwrite the thread's last error.
  const DWORD error = GetLastError();
  IcmpCloseHandle(icmp);
  if (answers == 0) {
    if (error == IP_REQ_TIMED_OUT || error == IP_DEST_HOST_UNREACHABLE || error == IP_DEST_NET_UNREACHABLE ||
        error == ERROR_NETWORK_UNREACHABLE || error == ERROR_HOST_UNREACHABLE) {
      return false;
    }
    return fail(system_error_text(error));
  }
  const auto* first = reinterpret_cast<const ICMP_ECHO_REPLY*>(reply.data());
  // A counted reply may still carry an error status, such as a router's unreachable notice, which
  // gives false.
  return first->Status == IP_SUCCESS;
}

}  // namespace quarn::platform
