#include "records/central_fault.h"

#include <array>

namespace quarn::records {

std::string sqlstate_in(std::string_view driver_text) {
  constexpr std::string_view kMark = "(SQLSTATE ";
  const std::size_t at = driver_text.find(kMark);
  if (at == std::string_view::npos || at + kMark.size() + 5 > driver_text.size()) return {};
  return std::string(driver_text.substr(at + kMark.size(), 5));
}

CentralFault classify_fault(std::string_view driver_text) {
  const std::string state = sqlstate_in(driver_text);
  const std::string_view state_class = std::string_view(state).substr(0, state.empty() ? 0 : 2);
  if (state_class == "28") return CentralFault::Login;
  if (state == "42501") return CentralFault::Permission;
  if (state_class == "08") {
    // The PostgreSQL driver reports every failed connection as 08001, a refused login too;
    // libpq's texts tell them apart.
    constexpr std::array<std::string_view, 5> kLoginTexts = {
        "password authentication failed", "authentication failed", "no pg_hba.conf entry",
        "does not exist",  // role or database
        "no password supplied"};
    for (std::string_view text : kLoginTexts) {
      if (driver_text.find(text) != std::string_view::npos) return CentralFault::Login;
    }
    return CentralFault::Unreachable;
  }
  // Timeouts, a connection lost mid-statement, a driver that cannot be loaded, no state.
  if (state.empty() || state_class == "HY" || state_class == "IM" || state_class == "57" || state_class == "58" ||
      state_class == "53" || state_class == "01") {
    return CentralFault::Unreachable;
  }
  // A data exception, a broken constraint, a value beyond a limit: this record's own.
  if (state_class == "22" || state_class == "23" || state_class == "54") return CentralFault::Record;
  return CentralFault::Refused;
}

const char* fault_name(CentralFault fault) {
  switch (fault) {
    case CentralFault::Login:
      return "login";
    case CentralFault::Permission:
      return "permission";
    case CentralFault::Refused:
    case CentralFault::Record:
      return "refused";
    default:
      return "unreachable";
  }
}

}  // namespace quarn::records
