// What a station records must reach the central table, or be set aside by itself, and the
// records state must say what is true: against a real PostgreSQL server started by the
// test, through the real ODBC driver, with the records service of the application.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "records/record_sender.h"
#include "records/records_service.h"
#include "records/station_store.h"
#include "support/postgres_server.h"
#include "support/test_files.h"

namespace quarn::records {
namespace {
// Named too: the sanitizer builds compile the suites as one unit, beside other files'
// helpers of the same names.
namespace record_faults {

using testing::PostgresServer;
using testing::TempDir;

// Polls done() every 50 ms on the calling thread, so `seconds` * 20 rounds add up to `seconds` of
// sleeping: the default 20 gives 400 rounds. Time spent inside done() comes on top. The predicate
// may run hundreds of times, so it must be repeatable, and a last call after the final sleep
// catches a late change.
bool eventually(const std::function<bool()>& done, int seconds = 20) {
  for (int i = 0; i < seconds * 20; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

// Short waits between attempts let the sender fail and retry several times within the 20 seconds
// that eventually() allows by default.
SenderOptions quick_options() {
  SenderOptions options;
  options.first_backoff = std::chrono::milliseconds(50);
  options.longest_backoff = std::chrono::milliseconds(400);
  options.timeout_seconds = 3;
  return options;
}

// Sets an environment variable for one scope.
class ScopedEnvironment {
 public:
  // setenv copies the value, but the name is kept as a bare pointer for the destructor, so pass a
  // string literal or something that outlives the scope.
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) { setenv(name, value.c_str(), 1); }
  // Removes the variable instead of putting back an earlier value, so two scopes for the same name
  // must not overlap: the inner one would leave the outer one without its setting.
  ~ScopedEnvironment() { unsetenv(name_); }

 private:
  const char* name_;
};

// Lowercase and without separators, the form PostgreSQL's encode(..., 'hex') gives, so the two can
// be compared directly. The loop variable is unsigned because a negative char would index outside
// `digits`; byte 0xff gives "ff".
std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) out += std::string{digits[c >> 4], digits[c & 15]};
  return out;
}

// A column of the server's rows as the hex of its UTF-8 bytes, one line per row.
std::string server_hex(PostgresServer& server, const std::string& db, const std::string& column,
                       const std::string& where) {
  // Hex keeps control characters and unusual bytes intact on their way through the query output.
  // Ordering by id makes the line order predictable when `where` matches several rows.
  return server.sql("SELECT encode(convert_to(" + column + ", 'UTF8'), 'hex') FROM burn_records WHERE " + where +
                        " ORDER BY id",
                    db);
}

// `size` letters and digits in no repeating order.
std::string scattered(std::size_t size) {
  // The fixed start value makes the text the same in each run. It must not be zero, since the
  // shifts and XORs below would then yield zero forever.
  const char* alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::uint32_t state = 2463534242u;
  std::string text;
  while (text.size() < size) {
    // One xorshift step on 32 unsigned bits; bits shifted out at the top are dropped. The
    // remainder by 62 matches the alphabet: 26 + 26 letters and 10 digits.
    state ^= state << 13, state ^= state >> 17, state ^= state << 5;
    text += alphabet[state % 62];
  }
  return text;
}

Json board(int number, const std::string& uid, bool finished = true) {
  Json b{{"board", number},       {"port", "/dev/ttyUSB0"}, {"board_ip", ""},     {"uid", uid},
         {"storage", "emmc"},     {"result", "success"},    {"last_error", ""},   {"started_at_ms", 1797503520000LL}};
  // 5,120 ms after the start. Without a finish the key is absent altogether, not null.
  if (finished) b["finished_at_ms"] = 1797503525120LL;
  return b;
}

// Wraps the boards in a run that is not a retry and exited with 0, the shape record_burn_run()
// takes.
Json run_of(const Json& boards) {
  return Json{{"retry_of", nullptr},
              {"args", Json::array({"-p", "K2", "-l", "serial", "-i", ""})},
              {"exit_code", 0},
              {"boards", boards}};
}

// The application's records service on a store of its own, the environment naming the
// station and the connection.
struct Station {
  // The lambda captures `this`, so a Station must stay where it was built. An empty connection
  // still sets the variable, to an empty string.
  explicit Station(const std::string& connection, const std::string& station = "st-1")
      : dir("station"), station_name("QUARN_STATION", station), central("QUARN_RECORDS_ODBC", connection),
        service([this]() -> Result<RecordsPlaces> {
          return RecordsPlaces{dir.path() / "records.sqlite", dir.path() / "records_settings.json", std::nullopt};
        },
                images, nullptr, quick_options()) {}

  // The declaration order matters. The directory and both variables exist before the service is
  // built, and destruction runs backwards: the service goes first, while its directory, its
  // environment and the image identities it was given are still there.
  TempDir dir;
  ScopedEnvironment station_name;
  ScopedEnvironment central;
  ImageIdentities images;
  RecordsService service;
};

// Roles that log in with a password (the suite's own user "quarn" keeps trust).
void require_passwords(PostgresServer& server) {
  const std::string hba = server.sql("SHOW hba_file");
  // PostgreSQL uses the first line that matches, so the line for quarn must stand before the one
  // for all users, or the suite's own user would be asked for a password too. The temporary stream
  // closes at the end of this statement, which puts the text on disk before the reload below.
  std::ofstream(hba, std::ios::trunc) << "local all all trust\n"
                                         "host all quarn 127.0.0.1/32 trust\n"
                                         "host all all 127.0.0.1/32 scram-sha-256\n";
  server.sql("SELECT pg_reload_conf()");
}

std::string as_role(const std::string& connection, const std::string& role, const std::string& password = "") {
  std::string text = connection;
  // Replaces the 10 characters of "Uid=quarn;": role station with password right gives
  // "Uid=station;Pwd=right;". The connection must contain that text, because replace() throws when
  // find() returns npos. With an empty password no Pwd entry is written, which lets a caller hand
  // the password over separately.
  text.replace(text.find("Uid=quarn;"), 10, "Uid=" + role + ";" + (password.empty() ? "" : "Pwd=" + password + ";"));
  return text;
}

// Each case gets a database and a station store of its own on one shared server, so rows, queues
// and added table rules cannot mix. A harmless record follows the difficult ones, and its arrival
// shows that the queue went on.
TEST(RecordFaults, EveryRecordArrivesOrIsSetAsideAndNoneHoldsBackTheRecordsBehindIt) {
  PostgresServer server;
  ASSERT_TRUE(server.running()) << server.notes();
  struct Case {
    const char* name;
    // Reaches the service through the environment, so it may hold bytes that are not UTF-8 but no
    // NUL, where c_str() would end.
    std::string station;
    std::vector<Json> runs;  // each a list of boards, recorded in order
    std::string table_rule;  // SQL that IT added to the table, or empty
    std::string uid_hex;      // the first record's UID on the server ("" : refused)
    std::string station_hex;  // its station on the server
    // Looked for in the row's last_error on the server; empty skips the check.
    std::string last_error_has;
  };
  // Texts that do not compress (the server compresses a long repetitive one to a short index entry).
  const std::string long_uid = scattered(2700);
  // A PostgreSQL btree entry can take up about a third of an 8 kB page, so a plain index on a
  // column holding this text would refuse the row.
  const std::string long_station = scattered(10000);
  // In the expected texts each byte that is not UTF-8 becomes U+FFFD (EF BF BD) and a NUL becomes
  // U+2400 (E2 90 80), while last_error keeps the original bytes: "ab\0cd" is found there as "61
  // 62 00 63 64". The explicit length 5 carries the NUL into the string. The literal is split
  // before "cd" because those letters would otherwise be read as part of the hex escape.
  const Case cases[] = {
      {"a UID of 2,700 characters", "st-1", {Json::array({board(1, long_uid)})}, "", hex(long_uid), hex("st-1"), ""},
      {"a station of 10,000 characters",
       long_station,
       {Json::array({board(1, "u-10k")})},
       "",
       hex("u-10k"),
       hex(long_station),
       ""},
      {"a station name that is not UTF-8",
       "st\xff\xfe-7",
       {Json::array({board(1, "u-bytes")})},
       "",
       hex("u-bytes"),
       hex("st\xEF\xBF\xBD\xEF\xBF\xBD-7"),
       "73 74 ff fe 2d 37"},
      {"a board without its finish, then the same UID",
       "st-1",
       {Json::array({board(1, "u-again", false)}), Json::array({board(1, "u-again")})},
       "",
       hex("u-again") + "\n" + hex("u-again"),
       hex("st-1") + "\n" + hex("st-1"),
       ""},
      {"a NUL in the UID",
       "st-1",
       {Json::array({board(1, std::string("ab\0cd", 5))})},
       "",
       hex("ab\xE2\x90\x80" "cd"),
       hex("st-1"),
       "61 62 00 63 64"},
      {"a record the table's own rule refuses",
       "st-1",
       {Json::array({board(1, std::string(300, 'r'))})},
       "ALTER TABLE burn_records ADD CONSTRAINT uid_short CHECK (length(uid) < 100)",
       "",
       "",
       ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string db = "refused" + std::to_string(n++);
    server.sql("CREATE DATABASE " + db);
    Station station(server.connection(db), c.station);
    if (!c.table_rule.empty()) {
      ASSERT_TRUE(station.service.get_status().ok());  // the sender creates the table
      // The table is created in the background, so wait for it before altering it. to_regclass
      // gives null for a missing table, which makes this query answer "f" instead of failing.
      ASSERT_TRUE(eventually([&] { return server.sql("SELECT to_regclass('burn_records') IS NOT NULL", db) == "t"; }));
      // Added before anything is recorded, so the first insert already meets the rule.
      server.sql(c.table_rule, db);
    }
    std::vector<std::string> ids;
    for (const Json& boards : c.runs) {
      CommandResult recorded = station.service.record_burn_run(run_of(boards));
      ASSERT_TRUE(recorded.ok()) << recorded.error();
      // Each run here holds one board, so its only record is at index 0.
      ids.push_back((*recorded)["records"][0]["record_id"].get<std::string>());
    }
    // Recorded last and with a short UID that also passes the added length rule, so only the
    // records in front of it could delay it.
    ASSERT_TRUE(station.service.record_burn_run(run_of(Json::array({board(2, "behind")}))).ok());
    const bool behind_arrived =
        eventually([&] { return server.sql("SELECT count(*) FROM burn_records WHERE uid = 'behind'", db) == "1"; });
    EXPECT_TRUE(behind_arrived) << "the record behind is held back; state " << station.service.get_status()->dump();
    // The first and last ids cover every record of a case only while no case has more than two
    // runs. With one run they are the same id, which is then listed once.
    const std::string first = "record_id IN ('" + ids.front() + "'" + (ids.size() > 1 ? ", '" + ids.back() + "'" : "") + ")";
    // For the refused record the expected text is empty, which means that no row matches.
    EXPECT_EQ(server_hex(server, db, "uid", first), c.uid_hex);
    EXPECT_EQ(server_hex(server, db, "station", first), c.station_hex);
    if (!c.last_error_has.empty()) {
      EXPECT_NE(server.sql("SELECT last_error FROM burn_records WHERE " + first, db).find(c.last_error_has),
                std::string::npos);
    }
    if (c.runs.size() > 1) {  // flashed before, by a record that has no finish time
      // The earlier record is known by its station though its time is missing. Without coalesce
      // the null time would turn the whole concatenation into null.
      EXPECT_EQ(server.sql("SELECT flashed_before_station || '|' || coalesce(flashed_before_at::text, 'null') "
                           "FROM burn_records WHERE record_id = '" + ids.back() + "'",
                           db),
                "st-1|null");
    }
    // The station's own history holds the same texts as the server.
    if (!c.uid_hex.empty()) {
      // Searches with the server's text, not the one passed in, so the lookup succeeds only if the
      // station stored the same replacement characters.
      const std::string uid = server.sql("SELECT uid FROM burn_records WHERE record_id = '" + ids.front() + "'", db);
      auto store = station.service.store();
      ASSERT_TRUE(store.ok());
      auto local = (*store)->find_by_uid(uid, 10);
      if (local.ok() && !local->empty()) {
        // Two runs give two lines in station_hex, and the local record is compared with the first.
        // Without a newline find() returns npos and substr() keeps the whole text.
        EXPECT_EQ(hex(local->back()["station"].get<std::string>()), c.station_hex.substr(0, c.station_hex.find('\n')));
      } else {
        ADD_FAILURE() << "no local record with the server's UID";
      }
    }
    const Json status = *station.service.get_status();
    if (c.uid_hex.empty()) {  // refused: set aside with the server's text, nothing waits
      EXPECT_EQ(status["rejected"], 1) << status.dump();
      EXPECT_NE(status.value("rejected_error", Json()).dump().find("uid_short"), std::string::npos) << status.dump();
    }
    // A record that was set aside must not count as waiting either.
    EXPECT_EQ(status["waiting"], 0) << status.dump();
  }
}

// A listener that takes connections and never answers: a server that has gone silent.
class SilentServer {
 public:
  SilentServer() {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port was left at 0, so the system picks a free one. accept() is never called: the kernel
    // completes the handshakes of queued connections itself, so a client connects and then waits
    // for a reply.
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(socket_, 16) != 0) {
      ADD_FAILURE() << "the silent server cannot listen: " << std::strerror(errno);
    }
    socklen_t size = sizeof address;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size);
    // Read back through getsockname, since the number is known only after bind.
    port_ = ntohs(address.sin_port);
  }
  ~SilentServer() { ::close(socket_); }
  std::string connection() const {
    return "Driver=" + PostgresServer::driver_file() + ";Server=127.0.0.1;Port=" + std::to_string(port_) +
           ";Database=x;Uid=quarn;";
  }

 private:
  int socket_;
  int port_ = 0;
};

TEST(RecordFaults, TheStateSaysWhatWasCheckedAndWhy) {
  PostgresServer server;
  ASSERT_TRUE(server.running()) << server.notes();
  require_passwords(server);
  server.sql("CREATE DATABASE line");
  server.sql("CREATE ROLE station LOGIN PASSWORD 'right'");
  server.sql("CREATE ROLE reader LOGIN PASSWORD 'right'");
  {
    // Must be gone before the cases start: its destructor unsets the same environment variables
    // that the next Station sets.
    Station setup(server.connection("line"));  // creates the table
    ASSERT_TRUE(setup.service.get_status().ok());
    ASSERT_TRUE(eventually([&] { return setup.service.get_status()->value("state", "") == "up_to_date"; }));
  }
  // Needs the table to exist. An insert also draws its id from the sequence, hence the extra right
  // for station; reader may only look, which produces the permission case.
  server.sql("GRANT SELECT, INSERT ON burn_records TO station; GRANT USAGE ON SEQUENCE burn_records_id_seq TO station; "
             "GRANT SELECT ON burn_records TO reader",
             "line");

  struct Case {
    const char* name;
    std::string connection;
    // Also the expected waiting count whenever the state is not up_to_date.
    int records;
    std::string state;
    std::string cause;
    std::string error_has;
  };
  const Case cases[] = {
      {"no connection", "", 0, "off", "", ""},
      {"the right password", as_role(server.connection("line"), "station", "right"), 2, "up_to_date", "", ""},
      {"a wrong password, nothing waiting", as_role(server.connection("line"), "station", "WRONG"), 0, "waiting",
       "login", "password authentication failed"},
      {"a wrong password, records waiting", as_role(server.connection("line"), "station", "WRONG"), 3, "waiting",
       "login", "password authentication failed"},
      {"an account that may not insert", as_role(server.connection("line"), "reader", "right"), 2, "waiting",
       "permission", "permission denied"},
      {"a server that is not there",
       "Driver=" + PostgresServer::driver_file() + ";Server=127.0.0.1;Port=1;Database=line;Uid=quarn;", 1, "waiting",
       "unreachable", "Connection refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh store for each case, so the waiting count starts from zero.
    Station station(c.connection);
    // Before the sender has looked: the settings decide, never "off" with a connection set.
    const Json first = *station.service.get_status();
    EXPECT_EQ(first["state"], c.connection.empty() ? "off" : "connecting") << first.dump();
    for (int i = 0; i < c.records; ++i) {
      ASSERT_TRUE(station.service.record_burn_run(run_of(Json::array({board(1, "uid-" + std::to_string(i))}))).ok());
    }
    const bool settled = eventually([&] {
      const Json s = *station.service.get_status();
      // "waiting" alone is not enough to stop on: the checks below need the cause and text of a
      // failed attempt, so this holds out until last_error is set.
      return s["state"] == c.state && (c.state != "waiting" || !s["last_error"].is_null());
    });
    const Json status = *station.service.get_status();
    EXPECT_TRUE(settled) << status.dump();
    // A missing cause and a null one both compare equal to Json().
    EXPECT_EQ(status.value("cause", Json()), c.cause.empty() ? Json() : Json(c.cause)) << status.dump();
    EXPECT_EQ(status["waiting"], c.state == "up_to_date" ? 0 : c.records) << status.dump();
    if (!c.error_has.empty()) {
      EXPECT_NE(status["last_error"].dump().find(c.error_has), std::string::npos) << status.dump();
    }
    EXPECT_EQ(status["store"]["state"], "ok") << status.dump();  // the station store's health beside
    // Only an unreachable server has a time since when. After a login or permission error the
    // server did answer, so the field must be null.
    if (c.state == "waiting" && c.cause == "unreachable") {
      EXPECT_TRUE(status["unreachable_since"].is_string()) << status.dump();
    } else {
      EXPECT_TRUE(status["unreachable_since"].is_null()) << status.dump();
    }
  }
}

TEST(RecordFaults, TestConnectionFailsUnlessItLoggedInAndReachedTheTable) {
  PostgresServer server;
  ASSERT_TRUE(server.running()) << server.notes();
  require_passwords(server);
  server.sql("CREATE DATABASE line");
  server.sql("CREATE DATABASE empty");
  server.sql("CREATE ROLE station LOGIN PASSWORD 'right'");
  server.sql("CREATE ROLE stranger LOGIN PASSWORD 'right'");
  ImageIdentities images;
  // The places callback fails on purpose: testing a connection must work without a station store.
  RecordsService service([]() -> Result<RecordsPlaces> { return fail("no places in this test"); }, images, nullptr);
  {
    // Run as the suite's own user, which leaves that user as the table's owner and gives the GRANT
    // below something to act on.
    auto created = service.test_connection(server.connection("line"), std::nullopt);  // creates the table
    ASSERT_TRUE(created.ok()) << created.error();
  }
  server.sql("GRANT SELECT, INSERT ON burn_records TO station", "line");
  // Some PostgreSQL releases let every role create tables in public. Without this the last case
  // would create the table and succeed.
  server.sql("REVOKE CREATE ON SCHEMA public FROM PUBLIC", "empty");
  struct Case {
    const char* name;
    std::string connection;
    // Handed over beside the connection; nullopt leaves whatever the connection itself holds.
    std::optional<std::string> password;
    std::string error_has;  // empty: succeeds
  };
  const Case cases[] = {
      {"the owner", server.connection("line"), std::nullopt, ""},
      {"an account that may insert", as_role(server.connection("line"), "station"), "right", ""},
      {"a wrong password", as_role(server.connection("line"), "station"), "WRONG",
       "password authentication failed"},
      {"a wrong password in the connection", as_role(server.connection("line"), "station", "WRONG"), std::nullopt,
       "password authentication failed"},
      {"an account without rights on the table", as_role(server.connection("line"), "stranger"), "right",
       "permission denied"},
      {"no table and no right to create it", as_role(server.connection("empty"), "stranger"), "right",
       "permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandResult answer = service.test_connection(c.connection, c.password);
    if (c.error_has.empty()) {
      EXPECT_TRUE(answer.ok()) << answer.error();
    } else {
      // The message reads the answer's value, which is fine because it is evaluated only when the
      // assertion fails, that is when there is a value.
      ASSERT_FALSE(answer.ok()) << "answered as success: " << answer->dump();
      EXPECT_NE(answer.error().find(c.error_has), std::string::npos) << answer.error();
    }
  }
}

TEST(RecordFaults, TheWaitingCountIsTheQueuesWhileTheServerIsSilent) {
  SilentServer silent;
  Station station(silent.connection());
  for (int i = 0; i < 16; ++i) {
    ASSERT_TRUE(station.service.record_burn_run(run_of(Json::array({board(1, "s" + std::to_string(i))}))).ok());
  }
  // Lets the count settle at 16 first, so that the next eight records arrive while the sender has
  // a silent server in front of it.
  ASSERT_TRUE(eventually([&] { return station.service.get_status()->value("waiting", 0) == 16; }));
  for (int i = 16; i < 24; ++i) {
    ASSERT_TRUE(station.service.record_burn_run(run_of(Json::array({board(1, "s" + std::to_string(i))}))).ok());
  }
  // Asked once, without eventually(): 16 + 8 must show right away. A count that the sender
  // refreshed only between attempts could still say 16.
  EXPECT_EQ(station.service.get_status()->value("waiting", 0), 24);
}

}  // namespace record_faults
}  // namespace
}  // namespace quarn::records
