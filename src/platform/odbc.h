#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/result.h"

namespace quarn::platform {

// A value passed to or read from the database as text (the server casts it); nothing
// stands for SQL NULL.
using SqlValue = std::optional<std::string>;
using SqlRow = std::vector<SqlValue>;

// One ODBC connection (unixODBC here, odbc32 on Windows), used by one thread at a time.
// Texts cross the driver as UTF-16 and are UTF-8 on our side. Failures answer the
// driver's diagnostic text ("[unixODBC][Driver]...: message (SQLSTATE 08001)"), one line
// per diagnostic record, each ending in its SQLSTATE.
class OdbcConnection {
 public:
  // `connection` is an ODBC connection string ("Driver=...;Server=...;") or, without an
  // equals sign, the name of a data source. `password`, when given, is added as PWD for
  // this connection only. `timeout_seconds` bounds the login and every statement.
  static Result<std::unique_ptr<OdbcConnection>> open(const std::string& connection, const SqlValue& password,
                                                      int timeout_seconds);
  virtual ~OdbcConnection() = default;

  // Runs a statement with `?` parameters, bound as text.
  virtual Status execute(const std::string& sql, const std::vector<SqlValue>& parameters = {}) = 0;
  // Runs a query and reads every row, each column as text.
  virtual Result<std::vector<SqlRow>> query(const std::string& sql, const std::vector<SqlValue>& parameters = {}) = 0;
  // Transactions: statements between begin and commit/rollback are one unit.
  virtual Status begin() = 0;
  virtual Status commit() = 0;
  virtual Status rollback() = 0;
};

// `connection` as it is shown and logged: a PWD or PASSWORD member's value replaced by "***".
std::string connection_without_password(const std::string& connection);
// True when the text names a password member (PWD=, PASSWORD=), which settings refuse.
bool connection_has_password(const std::string& connection);

}  // namespace quarn::platform
