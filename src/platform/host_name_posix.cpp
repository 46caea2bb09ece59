/*
 * Wraps gethostname with a fallback for failure and an empty name.
 */
#include <unistd.h>

#include "platform/host_name.h"

namespace quarn::platform {

std::string host_name() {
  char name[256] = {};
  // The withheld last byte stays zero and terminates the name.
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "station";
  return name;
}

}  // namespace quarn::platform
