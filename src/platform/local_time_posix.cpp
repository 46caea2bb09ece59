/*
 * Converts through localtime_r, which fills the caller's struct instead of a shared one.
 */
#include "platform/local_time.h"

namespace quarn::platform {

std::tm local_time(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  return local;
}

}  // namespace quarn::platform
