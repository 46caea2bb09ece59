#pragma once

#include <string>
#include <string_view>

namespace quarn::records {

// Why the central database did not take what was sent, from the driver's text and the
// SQLSTATE in it (see platform/odbc.h).
enum class CentralFault {
  Unreachable,  // no answer, a network fault, a server that is down or a timeout (08..., HYT..)
  Login,        // the server answered and refused the login (28..., or a login message under 08001)
  Permission,   // logged in, and the account may not do it (42501)
  Refused,      // the server refuses what is sent, whatever the record (42P01 no table, ...)
  Record,       // the server refuses this record's data (22..., 23..., 54...): set it aside
};

// The first SQLSTATE the text names ("(SQLSTATE 42501)"), or empty.
std::string sqlstate_in(std::string_view driver_text);
CentralFault classify_fault(std::string_view driver_text);
// "unreachable", "login", "permission", "refused" (Refused and Record): the cause in the
// records state.
const char* fault_name(CentralFault fault);

}  // namespace quarn::records
