/*
 * Copies libserialport's port names into strings the caller owns, or turns its error code into
 * text.
 */
#include <libserialport.h>

#include "platform/serial_ports.h"

namespace quarn::platform {

Result<std::vector<std::string>> enumerate_serial_ports() {
  struct sp_port** ports = nullptr;
  if (const sp_return result = ::sp_list_ports(&ports); result != SP_OK) {
    std::string error;
    switch (result) {
      case SP_ERR_FAIL: {
        // The library allocates this text, so it is copied into error before being freed.
        char* message = ::sp_last_error_message();  // the system's own text
        error = message != nullptr ? message : "the system reported a failure";
        if (message != nullptr) ::sp_free_error_message(message);
        break;
      }
      case SP_ERR_MEM:
        error = "out of memory";
        break;
      case SP_ERR_SUPP:
        error = "serial port listing is not supported on this system";
        break;
      default:
        error = "invalid argument";
        break;
    }
    return fail(error);
  }
  std::vector<std::string> names;
  // A null pointer ends the array, so no ports gives an empty list, not a failure.
  for (struct sp_port** port = ports; port != nullptr && *port != nullptr; ++port) {
    const char* name = ::sp_get_port_name(*port);
    // The name belongs to its port, so it is copied before the list is freed.
    if (name != nullptr) names.emplace_back(name);  // enumerator order, never sorted
  }
  ::sp_free_port_list(ports);
  return names;
}

}  // namespace quarn::platform
