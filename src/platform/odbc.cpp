// The ODBC calls are the same on both systems; only the header set differs (Windows wants
// <windows.h> before the ODBC headers).
#include "platform/odbc.h"

#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>

namespace quarn::platform {
namespace {

using Wide = std::basic_string<SQLWCHAR>;

// Turns UTF-8 into UTF-16 units for the wide ODBC calls. The top bits of the lead byte give the
// number of bytes that follow, and each of those adds six bits: C3 A9 gives (0x03 << 6) | 0x29 =
// 0xE9.
Wide to_sql_wide(const std::string& utf8) {
  Wide out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    char32_t point;
    int extra;
    if (c < 0x80) {
      point = c, extra = 0;
    } else if ((c >> 5) == 6) {
      point = c & 0x1F, extra = 1;
    } else if ((c >> 4) == 14) {
      point = c & 0x0F, extra = 2;
    } else {
      point = c & 0x07, extra = 3;
    }
    // i + extra is the index of the sequence's last byte; if it lies past the end, the unfinished
    // character is dropped rather than read beyond the text.
    if (i + extra >= utf8.size() && extra > 0) break;  // a cut sequence at the end
    for (int k = 1; k <= extra; ++k) point = (point << 6) | (utf8[i + k] & 0x3F);
    i += 1 + extra;
    // Above 0xFFFF a character takes two units: 0x1F600 less 0x10000 is 0xF600, which splits into
    // 0xD83D and 0xDE00.
    if (point >= 0x10000) {
      point -= 0x10000;
      out += static_cast<SQLWCHAR>(0xD800 + (point >> 10));
      out += static_cast<SQLWCHAR>(0xDC00 + (point & 0x3FF));
    } else {
      out += static_cast<SQLWCHAR>(point);
    }
  }
  return out;
}

// The way back from UTF-16. A high unit followed by a low one is first joined into one character,
// then the value's size chooses one to four bytes: 0x20AC becomes E2 82 AC.
std::string to_utf8(const SQLWCHAR* text, std::size_t length) {
  std::string out;
  out.reserve(length);
  for (std::size_t i = 0; i < length; ++i) {
    char32_t point = text[i];
    if (point >= 0xD800 && point < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      point = 0x10000 + ((point - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    if (point < 0x80) {
      out += static_cast<char>(point);
    } else if (point < 0x800) {
      out += static_cast<char>(0xC0 | (point >> 6));
      out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
      out += static_cast<char>(0xE0 | (point >> 12));
      out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (point >> 18));
      out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (point & 0x3F));
    }
  }
  return out;
}

// The driver's diagnostic records for a handle, one per line.
std::string diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  std::string text;
  // Records are numbered from 1, and the loop ends at the first number for which the driver has
  // none.
  for (SQLSMALLINT i = 1;; ++i) {
    SQLWCHAR state[6];
    SQLINTEGER native = 0;
    SQLWCHAR message[1024];
    SQLSMALLINT length = 0;
    const SQLRETURN rc = SQLGetDiagRecW(type, handle, i, state, &native, message, 1024, &length);
    if (!SQL_SUCCEEDED(rc)) break;
    if (!text.empty()) text += "\n";
    // length tells the whole message's size, even when it was cut to fit; the buffer holds 1023
    // units and the terminator, so no more are read.
    text += to_utf8(message, static_cast<std::size_t>(std::min<SQLSMALLINT>(length, 1023)));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    // The state tells a refused login from a refused record (records/central_fault.h).
    text += " (SQLSTATE " + to_utf8(state, 5) + ")";
  }
  // Never empty, so end_transaction() can take an empty text to mean success.
  return text.empty() ? "ODBC call failed" : text;
}

// SQL_NO_DATA passes because an UPDATE or DELETE that matches no row ends with it, which is no
// failure.
bool ok(SQLRETURN rc) { return SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA; }

// One statement handle, freed on every path.
struct Statement {
  SQLHSTMT handle = SQL_NULL_HSTMT;
  ~Statement() {
    if (handle != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, handle);
  }
};

// One connection with its environment. connect() comes first; the statements and transactions all
// work on the handle it leaves in dbc_.
class Connection final : public OdbcConnection {
 public:
  ~Connection() override {
    if (dbc_ != SQL_NULL_HDBC) {
      // ODBC wants this order: disconnect, free the connection, then free the environment it was
      // allocated from.
      SQLDisconnect(dbc_);
      SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    }
    if (env_ != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }

  Status connect(const std::string& connection, int timeout_seconds) {
    if (!ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_))) return fail("ODBC: no environment");
    // The version must be declared before a connection handle can be allocated from the
    // environment.
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!ok(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_))) return fail(diagnostics(SQL_HANDLE_ENV, env_));
    SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(timeout_seconds)),
                      0);
    SQLSetConnectAttr(dbc_, SQL_ATTR_CONNECTION_TIMEOUT,
                      reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(timeout_seconds)), 0);
    // Kept for run_statement(), which sets it as the time limit of each query.
    timeout_seconds_ = timeout_seconds;
    Wide text = to_sql_wide(connection);
    // SQL_DRIVER_NOPROMPT makes the driver fail on missing details instead of opening a dialog.
    const SQLRETURN rc = SQLDriverConnectW(dbc_, nullptr, text.data(), static_cast<SQLSMALLINT>(text.size()), nullptr,
                                           0, nullptr, SQL_DRIVER_NOPROMPT);
    // The wide copy held the password, when there was one.
    std::fill(text.begin(), text.end(), SQLWCHAR{0});
    if (!SQL_SUCCEEDED(rc)) {
      // The diagnostics belong to the handle, so they are read before it is freed. Setting dbc_ to
      // null then keeps the destructor from disconnecting and freeing it again.
      std::string error = diagnostics(SQL_HANDLE_DBC, dbc_);
      SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
      dbc_ = SQL_NULL_HDBC;
      return fail(error);
    }
    return {};
  }

  Status execute(const std::string& sql, const std::vector<SqlValue>& parameters) override {
    Statement statement;
    if (Status run = run_statement(statement, sql, parameters); !run) return run;
    return {};
  }

  Result<std::vector<SqlRow>> query(const std::string& sql, const std::vector<SqlValue>& parameters) override {
    Statement statement;
    if (Status run = run_statement(statement, sql, parameters); !run) return fail(run.error());
    SQLSMALLINT columns = 0;
    SQLNumResultCols(statement.handle, &columns);
    std::vector<SqlRow> rows;
    for (;;) {
      SQLRETURN rc = SQLFetch(statement.handle);
      if (rc == SQL_NO_DATA) break;
      // The error text is built before the statement's destructor frees the handle it is read
      // from.
      if (!SQL_SUCCEEDED(rc)) return fail(diagnostics(SQL_HANDLE_STMT, statement.handle));
      SqlRow row;
      for (SQLSMALLINT c = 1; c <= columns; ++c) {
        Wide value;
        SQLWCHAR chunk[1024];
        SQLLEN indicator = 0;
        bool is_null = false;
        // Long values arrive in pieces, each call going on where the last one stopped.
        for (;;) {
          rc = SQLGetData(statement.handle, c, SQL_C_WCHAR, chunk, sizeof chunk, &indicator);
          if (rc == SQL_NO_DATA) break;
          if (!SQL_SUCCEEDED(rc)) return fail(diagnostics(SQL_HANDLE_STMT, statement.handle));
          if (indicator == SQL_NULL_DATA) {
            is_null = true;
            break;
          }
          // The indicator counts the bytes left before this call, not those delivered. With
          // two-byte units the chunk is 2048 bytes: a value of 1500 units reports 3000, so 1023
          // are taken; the next call reports 954, and the last 477 follow.
          const std::size_t units = (indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof chunk))
                                        ? sizeof chunk / sizeof(SQLWCHAR) - 1
                                        : static_cast<std::size_t>(indicator) / sizeof(SQLWCHAR);
          value.append(chunk, units);
          if (rc == SQL_SUCCESS) break;  // SQL_SUCCESS_WITH_INFO: truncated, more follows
        }
        // Converted only once all pieces are joined, since a surrogate pair may be split between
        // two chunks. A NULL column gives an empty SqlValue, an empty text one that holds "".
        row.push_back(is_null ? SqlValue() : SqlValue(to_utf8(value.data(), value.size())));
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

  Status begin() override {
    // ODBC has no call to begin a transaction: with autocommit off, the next statement opens one,
    // and it lasts until commit() or rollback().
    if (!SQL_SUCCEEDED(
            SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0))) {
      return fail(diagnostics(SQL_HANDLE_DBC, dbc_));
    }
    return {};
  }
  Status commit() override { return end_transaction(SQL_COMMIT); }
  Status rollback() override { return end_transaction(SQL_ROLLBACK); }

 private:
  Status end_transaction(SQLSMALLINT how) {
    const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc_, how);
    // Read before the next call on the same handle, which would discard these records.
    std::string error = SQL_SUCCEEDED(rc) ? std::string() : diagnostics(SQL_HANDLE_DBC, dbc_);
    SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    if (!error.empty()) return fail(error);
    return {};
  }

  // The caller owns the statement, so query() can still fetch from it after this returns.
  Status run_statement(Statement& statement, const std::string& sql, const std::vector<SqlValue>& parameters) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &statement.handle))) {
      return fail(diagnostics(SQL_HANDLE_DBC, dbc_));
    }
    SQLSetStmtAttr(statement.handle, SQL_ATTR_QUERY_TIMEOUT,
                   reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(timeout_seconds_)), 0);
    // The bound buffers must live until the statement has run.
    std::vector<Wide> values(parameters.size());
    // Both vectors have their full size before the loop: the driver keeps the addresses bound
    // below, and growing a vector would move its elements.
    std::vector<SQLLEN> lengths(parameters.size());
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      SQLPOINTER buffer = nullptr;
      if (parameters[i]) {
        values[i] = to_sql_wide(*parameters[i]);
        // Lengths are in bytes, column sizes in characters: "abc" has length 6 with two-byte units
        // and column size 3.
        lengths[i] = static_cast<SQLLEN>(values[i].size() * sizeof(SQLWCHAR));
        buffer = values[i].data();
      } else {
        // This marker, not the null buffer, is what tells the driver that the parameter is NULL.
        lengths[i] = SQL_NULL_DATA;
      }
      // An empty or NULL value would give 0, a size that drivers may refuse for a variable-length
      // type.
      const SQLULEN column_size = std::max<SQLULEN>(1, values[i].size());
      const SQLRETURN rc =
          SQLBindParameter(statement.handle, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_WCHAR,
                           SQL_WVARCHAR, column_size, 0, buffer, parameters[i] ? lengths[i] : 0, &lengths[i]);
      if (!SQL_SUCCEEDED(rc)) return fail(diagnostics(SQL_HANDLE_STMT, statement.handle));
    }
    Wide text = to_sql_wide(sql);
    const SQLRETURN rc = SQLExecDirectW(statement.handle, text.data(), static_cast<SQLINTEGER>(text.size()));
    if (!ok(rc)) return fail(diagnostics(SQL_HANDLE_STMT, statement.handle));
    return {};
  }

  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  int timeout_seconds_ = 10;
};

std::string lower(std::string text) {
  // The lambda takes unsigned char because tolower is undefined for negative values, which a plain
  // char can hold.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The members of a connection string: (key as written, value as written, position of the value, its length).
struct Member {
  // Trimmed and in lower case, so "PWD" and "Pwd" compare alike.
  std::string key;
  // An offset into the string given to members(), so the value can be replaced in place; leading
  // spaces and braces count as part of it.
  std::size_t value_at;
  std::size_t value_length;
};

// Splits at semicolons, except those inside braces. "Server=a;PWD={x;y};" gives "server" with its
// value at 7, length 1, and "pwd" with its value at 13, length 5.
std::vector<Member> members(const std::string& connection) {
  std::vector<Member> found;
  std::size_t i = 0;
  while (i < connection.size()) {
    const std::size_t equals = connection.find('=', i);
    if (equals == std::string::npos) break;
    std::string key = connection.substr(i, equals - i);
    key.erase(0, key.find_first_not_of(" \t"));
    // For a key of blanks only, npos + 1 wraps round to 0, and the erase leaves an empty key.
    key.erase(key.find_last_not_of(" \t") + 1);
    std::size_t end = equals + 1;
    while (end < connection.size() && connection[end] == ' ') ++end;
    if (end < connection.size() && connection[end] == '{') {
      // A braced value: up to the closing brace; "}}" is a literal brace.
      ++end;
      while (end < connection.size()) {
        if (connection[end] == '}') {
          if (end + 1 < connection.size() && connection[end + 1] == '}') {
            // A doubled brace is stepped over whole, so its second half is not taken for the end
            // of the value.
            end += 2;
            continue;
          }
          ++end;
          break;
        }
        ++end;
      }
      // Without a further semicolon find gives npos, which min turns into the end of the string.
      end = std::min(connection.find(';', end), connection.size());
    } else {
      end = std::min(connection.find(';', end), connection.size());
    }
    found.push_back({lower(key), equals + 1, end - equals - 1});
    i = end + 1;
  }
  return found;
}

bool is_password_key(const std::string& key) { return key == "pwd" || key == "password"; }

// Braces let a value hold semicolons; a closing brace inside is doubled so that it does not end
// the value: a}b;c becomes {a}}b;c}.
std::string braced(const std::string& value) {
  std::string out = "{";
  for (char c : value) {
    out += c;
    if (c == '}') out += '}';
  }
  return out + "}";
}

}  // namespace

Result<std::unique_ptr<OdbcConnection>> OdbcConnection::open(const std::string& connection, const SqlValue& password,
                                                             int timeout_seconds) {
  if (connection.find_first_not_of(" \t") == std::string::npos) return fail("no connection is set");
  // A text without an equals sign is taken as a data source name: "plant" becomes "DSN=plant;".
  std::string text = connection.find('=') == std::string::npos ? "DSN=" + connection + ";" : connection;
  if (password && !password->empty()) {
    // Without this separator the password member would run into the last value.
    if (!text.empty() && text.back() != ';') text += ';';
    text += "PWD=" + braced(*password) + ";";
  }
  auto opened = std::make_unique<Connection>();
  Status connected = opened->connect(text, timeout_seconds);
  // Comes before the check below, so the joined text is overwritten whether or not the connection
  // succeeded.
  std::fill(text.begin(), text.end(), '\0');
  if (!connected) return fail(connected.error());
  return std::unique_ptr<OdbcConnection>(std::move(opened));
}

std::string connection_without_password(const std::string& connection) {
  std::string shown = connection;
  const auto found = members(connection);
  // Goes from the last member to the first: "***" may differ in length from the value it replaces,
  // which shifts only what comes after it, so the earlier offsets still hold.
  for (auto it = found.rbegin(); it != found.rend(); ++it) {
    if (is_password_key(it->key)) shown.replace(it->value_at, it->value_length, "***");
  }
  return shown;
}

bool connection_has_password(const std::string& connection) {
  for (const Member& member : members(connection)) {
    // The key alone decides; "PWD=" with no value counts as well.
    if (is_password_key(member.key)) return true;
  }
  return false;
}

}  // namespace quarn::platform
