/*
 * Keeps runs and their board records in an SQLite file, with a journal beside it from which unsent
 * records can be restored. Public writers take `write_mutex_`, then `mutex_`, and go through
 * `write`, which checks the file, appends the change to the journal and applies it in one
 * transaction. When the database is locked the change waits in the journal; when the file is lost
 * or damaged a new store is built from what can be salvaged and then from the journal. First
 * writes and replays share `apply`, so both follow the same rules. Health has its own mutex and is
 * passed to a listener when it changes.
 */
#include "records/station_store.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include <cerrno>
#include <csignal>
#endif

#include "base/app_identity.h"
#include "platform/paths.h"
#include "records/record_columns.h"
#include "records/record_time.h"
#include "records/records_schema.h"

namespace quarn::records {
namespace fs = std::filesystem;
namespace {

// These names serve as SQL columns and as keys of a run's JSON. Inserts and selects pair values
// with names by position, so both sides must walk this array in the same order.
const char* const kRunColumns[] = {"run_id",       "retry_of", "station",   "started_at", "finished_at", "product",
                                   "image_digest", "boards",   "succeeded", "failed",     "unfinished"};

// In the file's header: tells this store from another SQLite file put in its place.
constexpr int kApplicationId = 0x51524543;

std::string sql_type(ColumnKind kind) { return kind == ColumnKind::Integer ? "INTEGER" : "TEXT"; }

// Every column a store row holds: the record's, then the station's own.
std::vector<Column> stored_columns() {
  // Callers build the name list, the placeholders and the bound values from this one order. A
  // column added in one place only would shift the values after it.
  std::vector<Column> all(kRecordColumns.begin(), kRecordColumns.end());
  all.insert(all.end(), std::begin(kStationOnlyColumns), std::end(kStationOnlyColumns));
  return all;
}

std::string list_of(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
  return list;
}

std::string column_list() {
  std::vector<std::string> names;
  names.reserve(kRecordColumns.size());
  for (const Column& column : kRecordColumns) names.emplace_back(column.name);
  return list_of(names);
}

// One "?" per value: 3 gives "?, ?, ?", and 0 gives an empty list.
std::string placeholders(std::size_t count) {
  std::string list;
  for (std::size_t i = 0; i < count; ++i) list += i == 0 ? "?" : ", ?";
  return list;
}

std::string path_text(const fs::path& path) { return reinterpret_cast<const char*>(path.u8string().c_str()); }

// Appends to the whole name instead of replacing the extension, as SQLite names its companions:
// "station_records.sqlite" with "-wal" becomes "station_records.sqlite-wal".
fs::path with_suffix(const fs::path& file, const std::string& suffix) {
  fs::path out = file;
  out += suffix;
  return out;
}

std::string now_text() { return iso_local(now_ms()); }

// One prepared statement, finalized on every path.
class Statement {
 public:
  // A failed prepare leaves the statement null, which finalize accepts, so callers need only look
  // at `ok()` before stepping.
  Statement(sqlite3* db, const std::string& sql) : db_(db) {
    status_ = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement_, nullptr);
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return status_ == SQLITE_OK; }
  // Reads the connection's latest error, not one kept by this statement: ask for it before
  // anything else runs on the same connection.
  std::string error() const { return sqlite3_errmsg(db_); }
  sqlite3_stmt* get() const { return statement_; }
  // Needed before binding again after a step. The old bindings stay, so a loop has to bind every
  // parameter for each row.
  void reset() { sqlite3_reset(statement_); }

  // Indexes start at 1. Booleans are stored as 0 or 1; what is neither null, boolean, integer nor
  // string goes in as its JSON text, so 1.5 is bound as "1.5".
  void bind(int index, const Json& value) {
    if (value.is_null()) {
      sqlite3_bind_null(statement_, index);
    } else if (value.is_boolean()) {
      sqlite3_bind_int64(statement_, index, value.get<bool>() ? 1 : 0);
    } else if (value.is_number_integer()) {
      sqlite3_bind_int64(statement_, index, value.get<std::int64_t>());
    } else if (value.is_string()) {
      const std::string& text = value.get_ref<const std::string&>();
      sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    } else {
      const std::string text = value.dump();
      // SQLITE_TRANSIENT makes SQLite copy the bytes, because `text` is gone at the end of this
      // block while the binding is read later, at the step.
      sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step() { return sqlite3_step(statement_); }
  Json column(int index) const {
    switch (sqlite3_column_type(statement_, index)) {
      case SQLITE_NULL:
        return nullptr;
      case SQLITE_INTEGER:
        return sqlite3_column_int64(statement_, index);
      default: {
        // The text is fetched before its size: fetching may convert the value, and the byte count
        // must be that of the converted text. Values that are neither null nor integer come back
        // as strings.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, index));
        return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, index)));
      }
    }
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
  int status_;
};

Status exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message != nullptr ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return fail(text);
  }
  return {};
}

// One statement run to its end, its error as the Status.
Status run(sqlite3* db, const std::string& sql, const std::vector<Json>& values) {
  // `values[0]` fills the first "?". Only SQLITE_DONE counts as success, so a statement that
  // answers a row is reported as failed; use `Statement` directly for queries.
  Statement statement(db, sql);
  if (!statement.ok()) return fail(statement.error());
  for (std::size_t i = 0; i < values.size(); ++i) statement.bind(static_cast<int>(i + 1), values[i]);
  if (statement.step() != SQLITE_DONE) return fail(statement.error());
  return {};
}

Json record_from_row(const Statement& statement, int first) {
  Json record = Json::object();
  for (std::size_t i = 0; i < kRecordColumns.size(); ++i) {
    record[std::string(kRecordColumns[i].name)] = statement.column(first + static_cast<int>(i));
  }
  return record;
}

// True when SQLite reports the file as damaged or not a database at all.
bool is_damage(int code) {
  // Extended result codes keep the primary code in their low byte. For example 267
  // (SQLITE_CORRUPT_VTAB) & 0xFF is 11, SQLITE_CORRUPT, so the variants are recognized as well.
  const int primary = code & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}
bool is_busy(int code) {
  const int primary = code & 0xFF;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}
bool is_io_error(int code) { return (code & 0xFF) == SQLITE_IOERR; }

// What opening came to: a connection, damage, or another error. `db` is null in the last two
// cases, so callers must look at `damage` to know whether replacing the file is called for.
struct Opened {
  sqlite3* db = nullptr;
  int damage = 0;  // nonzero: the file is damaged (the SQLite code), db is closed
  std::string error;
};

// Opens the file and checks it whole (`quick_check`): a damaged store is found here, not
// by the first run that cannot be written.
Opened open_checked(const fs::path& file, int busy_ms) {
  Opened opened;
  const std::u8string name = file.u8string();
  int rc = sqlite3_open_v2(reinterpret_cast<const char*>(name.c_str()), &opened.db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    opened.error = opened.db != nullptr ? sqlite3_errmsg(opened.db) : "out of memory";
    // SQLite can hand out a connection even when opening fails; it still has to be closed, after
    // its message has been copied.
    sqlite3_close(opened.db);
    opened.db = nullptr;
    return opened;
  }
  sqlite3_extended_result_codes(opened.db, 1);
  sqlite3_busy_timeout(opened.db, busy_ms);
  // The journal mode touches the header: a file that is no database fails here.
  Status wal = exec(opened.db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
  rc = sqlite3_errcode(opened.db);
  if (!wal && is_damage(rc)) {
    opened.damage = rc;
  } else if (!wal) {
    opened.error = wal.error();
  } else {
    Statement check(opened.db, "PRAGMA quick_check");
    rc = check.ok() ? check.step() : sqlite3_errcode(opened.db);
    // A sound database answers a single row "ok"; otherwise the first row already describes a
    // problem, so one step is enough.
    if (is_damage(rc) || (rc == SQLITE_ROW && check.column(0) != "ok")) opened.damage = SQLITE_CORRUPT;
  }
  // The check statement was finalized at the end of its block. That matters because
  // `sqlite3_close` refuses to close a connection with open statements.
  if (opened.damage != 0 || !opened.error.empty()) {
    sqlite3_close(opened.db);
    opened.db = nullptr;
  }
  return opened;
}

// The rows that can still be read from a store (a damaged one, or the one a lost file's
// connection still reads), in order, until the first fault. Reads the columns it has.
struct Salvage {
  std::vector<std::pair<Json, std::int64_t>> records;  // record with the station's columns, sent
  std::vector<Json> runs;
  std::vector<StoreNotice> notices;
};

// Column 1 of `table_info` is the name. A table that is absent or cannot be read gives an empty
// set, which makes `salvage` pass over the records.
std::set<std::string> table_columns(sqlite3* db, const std::string& table) {
  std::set<std::string> names;
  Statement info(db, "PRAGMA table_info(" + table + ")");
  while (info.ok() && info.step() == SQLITE_ROW) names.insert(info.column(1).get<std::string>());
  return names;
}

Salvage salvage(sqlite3* db) {
  Salvage found;
  const std::set<std::string> present = table_columns(db, "records");
  std::vector<std::string> names;
  // Only the columns present are selected, because naming one that an older store lacks would make
  // the whole SELECT fail and lose every record.
  for (const Column& column : stored_columns()) {
    if (present.contains(std::string(column.name))) names.emplace_back(column.name);
  }
  if (!names.empty()) {
    Statement select(db, "SELECT " + list_of(names) + ", sent FROM records ORDER BY seq");
    while (select.ok() && select.step() == SQLITE_ROW) {
      Json record = Json::object();
      // Every record column starts as null, so a record from an older store has the same keys as
      // any other.
      for (const Column& column : kRecordColumns) record[std::string(column.name)] = nullptr;
      for (std::size_t i = 0; i < names.size(); ++i) record[names[i]] = select.column(static_cast<int>(i));
      const Json sent = select.column(static_cast<int>(names.size()));
      // `sent` was selected behind the named columns, hence the index `names.size()`. A value that
      // is no integer is taken as 0, unsent, so the record is offered for upload instead of being
      // passed over.
      found.records.emplace_back(std::move(record), sent.is_number_integer() ? sent.get<std::int64_t>() : 0);
    }
  }
  std::vector<std::string> run_names(std::begin(kRunColumns), std::end(kRunColumns));
  Statement runs(db, "SELECT " + list_of(run_names) + " FROM runs ORDER BY seq");
  while (runs.ok() && runs.step() == SQLITE_ROW) {
    Json run = Json::object();
    for (int i = 0; i < static_cast<int>(std::size(kRunColumns)); ++i) run[kRunColumns[i]] = runs.column(i);
    found.runs.push_back(std::move(run));
  }
  Statement notices(db, "SELECT id, at, message FROM store_notices WHERE acknowledged = 0 ORDER BY id");
  while (notices.ok() && notices.step() == SQLITE_ROW) {
    // The id is left at 0 because the new store numbers its notices itself.
    found.notices.push_back({0, notices.column(1).get<std::string>(), notices.column(2).get<std::string>()});
  }
  return found;
}

// Opened read-only so that salvaging does not alter the file set aside. The connection is closed
// even after a failed open; closing null does nothing.
Salvage salvage_file(const fs::path& damaged) {
  sqlite3* db = nullptr;
  const std::u8string name = damaged.u8string();
  Salvage found;
  if (sqlite3_open_v2(reinterpret_cast<const char*>(name.c_str()), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    found = salvage(db);
  }
  sqlite3_close(db);
  return found;
}

// Moves the file and its SQLite companions aside under a free name; empty when there was
// no file.
Result<fs::path> set_aside(const fs::path& file) {
  std::error_code ec;
  fs::path aside;
  for (int n = 1;; ++n) {
    // The name carries the time in milliseconds, and a counter from the second try on:
    // ".damaged-1700000000000", then ".damaged-1700000000000-2" if that is taken.
    aside = with_suffix(file, ".damaged-" + std::to_string(now_ms()) + (n > 1 ? "-" + std::to_string(n) : ""));
    if (!fs::exists(aside, ec)) break;
  }
  const bool present = fs::exists(file, ec);
  if (present) {
    fs::rename(file, aside, ec);
    if (ec) return fail("the store cannot be set aside: " + ec.message());
  }
  for (const char* suffix : {"-wal", "-shm"}) {
    const fs::path companion = with_suffix(file, suffix);
    if (!fs::exists(companion, ec)) continue;
    if (present) {
      // The write-ahead log can hold committed records not yet in the main file. It takes the same
      // new name with its suffix, so SQLite still finds it when the file set aside is opened.
      fs::rename(companion, with_suffix(aside, suffix), ec);
    } else {
      fs::remove(companion, ec);  // belongs to a file that is gone: it must not join the new one
    }
  }
  return present ? aside : fs::path();
}

std::int64_t this_process() {
#ifdef _WIN32
  return static_cast<std::int64_t>(GetCurrentProcessId());
#else
  return static_cast<std::int64_t>(getpid());
#endif
}

bool process_alive(std::int64_t pid) {
  // `kill` gives zero and negative numbers a meaning of their own (process groups), so they must
  // not reach it. A record without an owner is passed as 0 and so counts as ownerless.
  if (pid <= 0) return false;
#ifdef _WIN32
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  // Access denied means that the process exists but belongs to someone else, so it is alive.
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
#else
  // Signal 0 sends nothing and only tests for the process. EPERM means that it exists under
  // another user.
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#endif
}

struct Header {
  bool sqlite = false;
  std::uint32_t application_id = 0;
};

// Reads the bytes directly, without SQLite, so it sees what is in the main file and nothing that
// is still in the write-ahead log. A file shorter than the 100-byte header, or one that cannot be
// read, counts as not SQLite.
Header read_header(const fs::path& file) {
  Header header;
  char bytes[100] = {};
  std::ifstream in(file, std::ios::binary);
  if (!in.read(bytes, sizeof bytes)) return header;
  // Sixteen bytes are compared, so the terminating zero that belongs to SQLite's signature is
  // included.
  header.sqlite = std::memcmp(bytes, "SQLite format 3", 16) == 0;
  // The application id is stored big-endian at offset 68: the bytes 00 00 01 02 give 258.
  for (int i = 68; i < 72; ++i)
    header.application_id = (header.application_id << 8) | static_cast<unsigned char>(bytes[i]);
  return header;
}

}  // namespace

// The file as last written: another file in its place, a shorter one or a foreign header
// means the store was lost under the connection.
struct StationStore::Identity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;  // 0 on Windows, where an open store cannot be deleted or renamed over
  std::uintmax_t size = 0;
  std::uint32_t application_id = 0;
};

namespace {

std::optional<std::pair<std::uint64_t, std::uint64_t>> device_and_inode(const fs::path& file) {
#ifdef _WIN32
  struct _stat64 info;
  if (_wstat64(file.c_str(), &info) != 0) return std::nullopt;
#else
  struct stat info;
  if (::stat(file.c_str(), &info) != 0) return std::nullopt;
#endif
  return std::make_pair(static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino));
}

}  // namespace

Json to_json(const StoreHealth& health) {
  Json notices = Json::array();
  for (const StoreNotice& notice : health.notices) {
    notices.push_back({{"id", notice.id}, {"at", notice.at}, {"message", notice.message}});
  }
  return Json{{"state", health.state},
              {"locked_since", health.locked_since ? Json(*health.locked_since) : Json()},
              {"lock_error", health.lock_error.empty() ? Json() : Json(health.lock_error)},
              {"pending", health.pending},
              {"notices", notices}};
}

Result<fs::path> station_store_path() {
  const std::optional<fs::path> root = platform::user_data_root();
  if (!root) return fail("failed to get data dir");
  return *root / kAppIdentifier / "station_records.sqlite";
}

// Finds out first whether an earlier store was lost, then either starts a new one or brings the
// existing one up to date. The order matters: the schema must be ready before the journal is
// replayed, and the journal is created only at the end, when there is a store for it to stand
// beside.
Result<std::unique_ptr<StationStore>> StationStore::open(const fs::path& file, StoreOptions options) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) return fail("open station records failed: " + ec.message());
  std::unique_ptr<StationStore> store(new StationStore());
  store->file_ = file;
  store->options_ = options;
  store->journal_ = std::make_unique<StoreJournal>(with_suffix(file, kJournalSuffix));
  // The journal is made with the store: beside a missing or empty file it means a store was lost.
  std::string lost;
  if (store->journal_->exists()) {
    const bool present = fs::exists(file, ec);
    if (!present)
      lost = "was missing (deleted while the application was not running)";
    else if (fs::file_size(file, ec) == 0)
      lost = "was empty (emptied while the application was not running)";
  }
  Opened opened;
  // A lost store is not opened here, because opening would create an empty file in its place and
  // hide the loss.
  if (lost.empty()) opened = open_checked(file, static_cast<int>(options.lock_try.count()));
  std::lock_guard lock(store->mutex_);
  if (!lost.empty() || opened.damage != 0) {
    // `replace_store` prepares the schema, replays the journal and loads the notices itself, so
    // this branch does none of that.
    if (Status replaced = store->replace_store(lost.empty() ? "was damaged" : lost); !replaced) {
      return fail("open station records failed: " + replaced.error());
    }
    store->notice_ = store->health_.notices.empty() ? "" : store->health_.notices.back().message;
  } else {
    if (opened.db == nullptr) return fail("open station records failed: " + opened.error);
    store->db_ = opened.db;
    if (Status schema = store->prepare_schema(); !schema) return fail("open station records failed: " + schema.error());
    // What a crash or a lock left only in the journal.
    if (Status replayed = store->replay(store->journal_->read()); !replayed) {
      return fail("open station records failed: " + replayed.error());
    }
    store->load_notices();
  }
  if (!store->journal_->exists() && store->db_ != nullptr) {
    // A store from before the journal: what it has not sent yet is its first content.
    if (Status seeded = store->journal_->rewrite(store->unsent_as_journal()); !seeded) {
      return fail("open station records failed: " + seeded.error());
    }
  }
  if (Status made = store->journal_->create(); !made) return fail("open station records failed: " + made.error());
  store->remember_file();
  return store;
}

StationStore::~StationStore() { sqlite3_close(db_); }

// Creates what is absent and migrates what is old in one transaction, so a failure on the way
// leaves the file as it was. It can run on any store at each start, since the tables and indexes
// are created only if absent.
Status StationStore::prepare_schema() {
  std::string columns;
  for (const Column& column : kRecordColumns) {
    if (column.since != 1) continue;  // the later ones come by migration, as for an older store
    columns += std::string(column.name) + " " + sql_type(column.kind) + (column.nullable ? "" : " NOT NULL") + ", ";
  }
  // IMMEDIATE takes the write lock at once, so two processes starting together cannot migrate the
  // same file at the same time.
  if (Status begun = exec(db_, "BEGIN IMMEDIATE"); !begun) return begun;
  Status made = exec(
      db_, "CREATE TABLE IF NOT EXISTS records (seq INTEGER PRIMARY KEY AUTOINCREMENT, " + columns +
               "sent INTEGER NOT NULL DEFAULT 0, UNIQUE (record_id));"
               "CREATE INDEX IF NOT EXISTS records_by_uid ON records (uid, seq);"
               "CREATE INDEX IF NOT EXISTS records_unsent ON records (seq) WHERE sent = 0;"
               "CREATE TABLE IF NOT EXISTS runs (seq INTEGER PRIMARY KEY AUTOINCREMENT, run_id TEXT NOT NULL UNIQUE, "
               "retry_of TEXT, station TEXT NOT NULL, started_at TEXT, finished_at TEXT, product TEXT, "
               "image_digest TEXT, boards INTEGER, succeeded INTEGER, failed INTEGER, unfinished INTEGER);"
               "CREATE TABLE IF NOT EXISTS store_notices (id INTEGER PRIMARY KEY AUTOINCREMENT, at TEXT NOT NULL, "
               "message TEXT NOT NULL, acknowledged INTEGER NOT NULL DEFAULT 0);");
  int version = 0;
  if (made) {
    Statement read(db_, "PRAGMA user_version");
    if (read.ok() && read.step() == SQLITE_ROW) version = static_cast<int>(read.column(0).get<std::int64_t>());
    // A new file also reads 0 here. It was just given the columns of version 1, so it goes through
    // the same migration steps as an old store and ends with the same columns.
    if (version == 0) version = 1;  // the first release set no version
    for (const std::string& step : station_migration_sql(version)) {
      made = exec(db_, step);
      if (!made) break;
    }
  }
  // The version is only ever raised: a store already marked with a higher one keeps its number.
  if (made && version < kRecordsSchemaVersion) {
    made = exec(db_, "PRAGMA user_version = " + std::to_string(kRecordsSchemaVersion));
  }
  if (made) made = exec(db_, "PRAGMA application_id = " + std::to_string(kApplicationId));
  if (made) made = exec(db_, "COMMIT");
  if (!made) {
    (void)exec(db_, "ROLLBACK");
    return made;
  }
  // Into the file itself, so the header read before each write shows this store's mark.
  (void)exec(db_, "PRAGMA wal_checkpoint(TRUNCATE)");
  return {};
}

void StationStore::remember_file() {
  const auto ids = device_and_inode(file_);
  if (!ids) {
    // Without an identity, `check_file` can still tell a missing file or one that is not SQLite,
    // but makes no comparison with an earlier state.
    identity_.reset();
    return;
  }
  std::error_code ec;
  auto identity = std::make_unique<Identity>();
  identity->device = ids->first;
  identity->inode = ids->second;
  identity->size = fs::file_size(file_, ec);
  identity->application_id = read_header(file_).application_id;
  identity_ = std::move(identity);
}

// Looks for a store lost under the open connection, which SQLite itself may not report: on POSIX
// systems a deleted file can still be written through an open handle, and those writes vanish with
// it. It has to run before each write, and before that write's entry joins the journal, because
// the replacement replays the whole journal.
void StationStore::check_file() {
  std::string reason;
  const auto ids = device_and_inode(file_);
  std::error_code ec;
  if (!ids) {
    reason = "was deleted while the application ran";
  } else if (identity_ && (ids->first != identity_->device || ids->second != identity_->inode)) {
    reason = "was replaced by another file while the application ran";
  } else if (identity_ && fs::file_size(file_, ec) < identity_->size) {
    reason = "was cut short while the application ran";
  } else if (const Header header = read_header(file_);
             !header.sqlite || (identity_ && header.application_id != identity_->application_id)) {
    reason = "was overwritten while the application ran";
  }
  // The result is not needed here: when no new store could be opened `db_` stays null, and `write`
  // reports that.
  if (!reason.empty()) (void)replace_store(reason);
}

// Builds a new store in three layers: rows salvaged from the old one, then the journal, then a
// notice telling what happened. `skip_last` is the number of entries at the journal's end to leave
// out, for a caller that will apply its own entry afterwards. The caller holds `mutex_`; on
// failure `db_` may be null.
Status StationStore::replace_store(const std::string& reason, int skip_last) {
  // A lost file's connection still reads it (a deleted or renamed-over file whole).
  Salvage rescued;
  if (db_ != nullptr) {
    rescued = salvage(db_);
    // Closed before the file is renamed, since Windows does not let an open store be moved.
    sqlite3_close(db_);
    db_ = nullptr;
  }
  auto aside = set_aside(file_);
  if (!aside) return fail(aside.error());
  // The connection gave nothing, or there was none, as at startup; the file set aside may still be
  // readable on its own.
  if (rescued.records.empty() && rescued.runs.empty() && !aside->empty()) rescued = salvage_file(*aside);

  Opened opened = open_checked(file_, static_cast<int>(options_.lock_try.count()));
  if (opened.db == nullptr) return fail(opened.error.empty() ? std::string("the new store is damaged") : opened.error);
  db_ = opened.db;
  if (Status schema = prepare_schema(); !schema) return schema;

  (void)exec(db_, "BEGIN");  // a failure shows at COMMIT
  for (const Json& run_row : rescued.runs) {
    std::vector<std::string> names(std::begin(kRunColumns), std::end(kRunColumns));
    std::vector<Json> values;
    for (const char* column : kRunColumns) values.push_back(run_row[column]);
    (void)run(db_, "INSERT OR IGNORE INTO runs (" + list_of(names) + ") VALUES (" + placeholders(names.size()) + ")",
              values);
  }
  const std::vector<Column> columns = stored_columns();
  std::vector<std::string> names;
  names.reserve(columns.size());
  for (const Column& column : columns) names.emplace_back(column.name);
  // The old `seq` is not copied: rows get new numbers in the salvaged order, so the order of
  // upload stays while the numbers may change. OR IGNORE with the unique `record_id` passes over a
  // record already present.
  Statement insert(db_, "INSERT OR IGNORE INTO records (" + list_of(names) + ", sent) VALUES (" +
                            placeholders(names.size() + 1) + ")");
  for (const auto& [record, sent] : rescued.records) {
    insert.reset();
    int i = 1;
    for (const Column& column : columns) insert.bind(i++, record.value(std::string(column.name), Json()));
    insert.bind(i, sent);
    insert.step();
  }
  for (const StoreNotice& old : rescued.notices) {
    (void)run(db_, "INSERT INTO store_notices (at, message) VALUES (?, ?)", {old.at, old.message});
  }
  if (Status committed = exec(db_, "COMMIT"); !committed) return committed;

  std::vector<Json> entries = journal_->read();
  // With 5 entries and `skip_last` 1 the first 4 are replayed. The `min` keeps an empty journal
  // from wrapping below zero.
  entries.resize(entries.size() - std::min<std::size_t>(entries.size(), static_cast<std::size_t>(skip_last)));
  Statement before(db_, "SELECT count(*) FROM records");
  std::int64_t recovered = before.ok() && before.step() == SQLITE_ROW ? before.column(0).get<std::int64_t>() : 0;
  if (Status replayed = replay(entries); !replayed) return replayed;
  Statement after(db_, "SELECT count(*) FROM records");
  // Counted before and after the replay so that the notice can tell the two sources apart: 120
  // before and 123 after reads as 120 recovered and 3 restored from the journal.
  const std::int64_t total = after.ok() && after.step() == SQLITE_ROW ? after.column(0).get<std::int64_t>() : 0;
  // The writes that were waiting for a lock are in the journal, and the replay has just stored
  // them.
  pending_ = 0;

  std::string message = "The station's record store " + reason;
  if (!aside->empty()) message += "; it was set aside as \"" + path_text(*aside) + "\"";
  message += " and a new one was started: " + std::to_string(recovered) + " records recovered from it, " +
             std::to_string(total - recovered) +
             " more restored from the journal of unsent records. Records that could not be recovered are no "
             "longer in this station's history; those already uploaded are still in the central database.";
  add_notice(message);
  // Without this, the next `check_file` would compare the new file with the old identity and
  // replace it again.
  remember_file();
  return {};
}

void StationStore::add_notice(const std::string& message) {
  (void)run(db_, "INSERT INTO store_notices (at, message) VALUES (?, ?)", {now_text(), message});
  load_notices();
}

// Brings the health in step with the table. A lock outranks a replacement in `state`: a locked
// store with open notices reads "locked", and "replaced" once the lock is gone. The health mutex
// is released before `tell`, which takes it again.
void StationStore::load_notices() {
  std::vector<StoreNotice> notices;
  Statement select(db_, "SELECT id, at, message FROM store_notices WHERE acknowledged = 0 ORDER BY id");
  while (select.ok() && select.step() == SQLITE_ROW) {
    notices.push_back({select.column(0).get<std::int64_t>(), select.column(1).get<std::string>(),
                       select.column(2).get<std::string>()});
  }
  {
    std::lock_guard lock(health_mutex_);
    health_.notices = std::move(notices);
    health_.pending = pending_;
    health_.state = health_.locked_since ? "locked" : health_.notices.empty() ? "ok" : "replaced";
  }
  tell();
}

void StationStore::set_locked(const std::string& error) {
  {
    std::lock_guard lock(health_mutex_);
    if (health_.locked_since && health_.pending == pending_) return;  // told already
    // Set only at the first busy try, so that it tells when the lock began and not when it was
    // last met.
    if (!health_.locked_since) health_.locked_since = now_text();
    health_.lock_error = error;
    health_.pending = pending_;
    health_.state = "locked";
  }
  tell();
}

void StationStore::set_unlocked() {
  {
    std::lock_guard lock(health_mutex_);
    if (!health_.locked_since && health_.pending == pending_) return;
    health_.locked_since.reset();
    health_.lock_error.clear();
    health_.pending = pending_;
    health_.state = health_.notices.empty() ? "ok" : "replaced";
  }
  tell();
}

// Copies the listener and the health, then calls outside `health_mutex_`, so the listener may ask
// for `health()`. The thread that got here usually holds `mutex_` and `write_mutex_` as well, so a
// listener must not call a store method that takes either.
void StationStore::tell() {
  std::function<void(const StoreHealth&)> listener;
  StoreHealth now;
  {
    std::lock_guard lock(health_mutex_);
    listener = listener_;
    now = health_;
  }
  if (listener) listener(now);
}

StoreHealth StationStore::health() const {
  std::lock_guard lock(health_mutex_);
  return health_;
}

void StationStore::on_health_change(std::function<void(const StoreHealth&)> listener) {
  std::lock_guard lock(health_mutex_);
  listener_ = std::move(listener);
}

// Acknowledges every notice up to and including `id`, or all of them without one. It passes no
// journal entry, so it fails while the store is locked instead of waiting; the notices are loaded
// again either way.
Status StationStore::acknowledge(std::optional<std::int64_t> id) {
  std::lock_guard writing(write_mutex_);
  std::unique_lock lock(mutex_);
  Status done = write(lock, "acknowledge store notice", nullptr, [&] {
    return id ? run(db_, "UPDATE store_notices SET acknowledged = 1 WHERE id <= ?", {*id})
              : run(db_, "UPDATE store_notices SET acknowledged = 1", {});
  });
  load_notices();
  return done;
}

// The one way into the store for changes. The caller holds `write_mutex_`, and `mutex_` through
// `lock`. With an `entry`, success means that the change is in the store or, while the store is
// locked, in the journal; without one it has to reach the store now. `body` runs inside the
// transaction and may run again after a rollback, so it must change nothing outside the database.
Status StationStore::write(std::unique_lock<std::mutex>& lock, const char* what, const Json* entry,
                           const std::function<Status()>& body, bool wait) {
  check_file();
  if (db_ == nullptr) return fail(std::string(what) + " failed: the store could not be started again");
  // Where the journal ended before this entry; truncating to it takes the entry out again. Empty
  // when nothing was appended.
  std::optional<std::uintmax_t> appended;
  if (entry != nullptr) {
    // A journal that cannot be written is no reason to refuse the run: the store still takes it.
    if (auto at = journal_->append(*entry)) appended = *at;
  }
  const auto deadline = std::chrono::steady_clock::now() + options_.lock_wait;
  bool replaced = false;
  for (;;) {
    int code = SQLITE_OK;
    std::string error;
    auto attempt = [&]() -> Status {
      // Takes the write lock before anything is changed, so a lock held by another process
      // normally shows here.
      Status step = exec(db_, "BEGIN IMMEDIATE");
      // Waiting writes come first, to keep the order. With two writes waiting and a third just
      // appended, the replay applies all three and `body` is left out; if the third could not be
      // appended, `body` runs after the two.
      if (step && pending_ > 0) step = replay(journal_->read());  // what waited for the lock, in order
      // The replay above holds this entry already.
      if (step && !(pending_ > 0 && appended)) step = body();
      if (step) step = exec(db_, "COMMIT");
      if (!step) {
        // Taken before the ROLLBACK, which would overwrite the connection's error code.
        code = sqlite3_extended_errcode(db_);
        error = step.error();
        (void)exec(db_, "ROLLBACK");  // the first error is the one to tell
      }
      return step;
    };
    if (attempt()) {
      // The commit stored whatever was waiting along with this write.
      pending_ = 0;
      set_unlocked();
      remember_file();
      return {};
    }
    if (is_busy(code)) {
      set_locked(error);
      // Once a write waits in the journal the store is known locked: the next ones try once.
      if (wait && pending_ == 0 && std::chrono::steady_clock::now() < deadline) {
        // Readers may use the store between tries; writers wait their turn (write_mutex_).
        lock.unlock();
        // A fifth of the time SQLite itself waits, but at least 10 ms: a `lock_try` of 200 ms
        // gives 40 ms, and one of 20 ms gives 10 ms.
        std::this_thread::sleep_for(std::max(options_.lock_try / 5, std::chrono::milliseconds(10)));
        lock.lock();
        continue;
      }
      if (appended) {
        // Safe in the journal: written into the store by the next write or the next start.
        ++pending_;
        // Told again because `pending` has just grown; the call above still carried the old
        // number.
        set_locked(error);
        return {};
      }
      return fail(std::string(what) + " failed: " + error);
    }
    // `replaced` allows one repair for each write. A second I/O or damage error after it ends in
    // the failure below instead of an endless loop.
    if (is_io_error(code) && !replaced) {
      // Perhaps passing (a network drive): open it again, and replace it only if damaged.
      replaced = true;
      sqlite3_close(db_);
      db_ = nullptr;
      Opened again = open_checked(file_, static_cast<int>(options_.lock_try.count()));
      if (again.db != nullptr) {
        db_ = again.db;
        continue;
      }
      // The journal's last entry is this write's own when it was appended. It is left out of the
      // replay because the next turn runs `body` for it, and a plain INSERT of the same run would
      // then break the unique `run_id`.
      if (Status fresh = replace_store("was damaged (" + error + ")", appended ? 1 : 0); !fresh) {
        return fail(std::string(what) + " failed: " + error + "; " + fresh.error());
      }
      continue;
    }
    if (is_damage(code) && !replaced) {
      replaced = true;
      if (Status fresh = replace_store("was damaged (" + error + ")", appended ? 1 : 0); !fresh) {
        return fail(std::string(what) + " failed: " + error + "; " + fresh.error());
      }
      continue;
    }
    if (appended) (void)journal_->truncate(*appended);  // refused: it must not come back at a replay
    return fail(std::string(what) + " failed: " + error);
  }
}

// Applies entries in order, tolerating what the store already has. Works both inside the
// transaction of `write` and on its own, as at startup.
Status StationStore::replay(const std::vector<Json>& entries) {
  if (entries.empty()) return {};
  // Autocommit is off exactly while a transaction is open. SQLite has no nested BEGIN, so one is
  // begun, and later committed, only when the caller has none.
  const bool own_transaction = sqlite3_get_autocommit(db_) != 0;
  if (own_transaction) {
    if (Status begun = exec(db_, "BEGIN IMMEDIATE"); !begun) return begun;
  }
  for (const Json& entry : entries) {
    (void)exec(db_, "SAVEPOINT entry");
    // The savepoint confines a failure to its entry: an entry that inserted its run but failed at
    // a record leaves neither behind, and the entries before it stay.
    if (apply(entry, true)) {
      (void)exec(db_, "RELEASE entry");
    } else {
      (void)exec(db_, "ROLLBACK TO entry; RELEASE entry");  // one bad entry does not hold back the others
    }
  }
  if (own_transaction) return exec(db_, "COMMIT");
  return {};
}

namespace {

// The run's counts, from its records.
Status recount(sqlite3* db, const Json& run_id, const Json& finished_at) {
  // Counts from the records instead of adding up, so repeating it does no harm. Of 8 boards with 5
  // successes and 2 failures, one with any other result is unfinished; a null result falls into
  // none of the three counts. A null `finished_at` keeps the time already stored.
  return run(db,
             "UPDATE runs SET finished_at = COALESCE(?, finished_at), "
             "succeeded = (SELECT count(*) FROM records r WHERE r.run_id = runs.run_id AND r.result = 'success'), "
             "failed = (SELECT count(*) FROM records r WHERE r.run_id = runs.run_id AND r.result = 'failed'), "
             "unfinished = (SELECT count(*) FROM records r WHERE r.run_id = runs.run_id AND "
             "r.result NOT IN ('success', 'failed')) WHERE run_id = ?",
             {finished_at, run_id});
}

// Field names from an entry become part of the UPDATE's text, where they cannot be bound as
// values. Only names that match a known column may pass.
bool is_record_column(const std::string& name) {
  for (const Column& column : kRecordColumns) {
    if (column.name == name) return true;
  }
  return false;
}

}  // namespace

// Turns one journal entry into its SQL. The caller provides the transaction, since an entry can
// take several statements. `replaying` relaxes two things: rows already present are ignored on
// insert, and a board that is no longer running is no error.
Status StationStore::apply(const Json& entry, bool replaying) {
  const std::string op = entry.value("op", "");
  if (op == "add" || op == "open") {
    // A replay adds what the store lacks of the write: all of it, or (after a salvage that
    // stopped at a damaged page) the records it did not read back.
    const Json& run_row = entry["run"];
    const std::string insert_into = replaying ? "INSERT OR IGNORE INTO " : "INSERT INTO ";
    std::vector<std::string> run_names(std::begin(kRunColumns), std::end(kRunColumns));
    std::vector<Json> values;
    for (const char* column : kRunColumns) values.push_back(run_row.value(column, Json()));
    if (Status inserted =
            run(db_, insert_into + "runs (" + list_of(run_names) + ") VALUES (" + placeholders(run_names.size()) + ")",
                values);
        !inserted) {
      return inserted;
    }
    const std::vector<Column> columns = stored_columns();
    std::vector<std::string> names;
    names.reserve(columns.size());
    for (const Column& column : columns) names.emplace_back(column.name);
    Statement insert(db_, insert_into + "records (" + list_of(names) + ") VALUES (" + placeholders(names.size()) + ")");
    if (!insert.ok()) return fail(insert.error());
    for (const Json& record : entry["records"]) {
      insert.reset();
      int i = 1;
      // A key the record lacks is bound as null, so entries need not name every column.
      for (const Column& column : columns) insert.bind(i++, record.value(std::string(column.name), Json()));
      if (insert.step() != SQLITE_DONE) return fail(insert.error());
    }
    return {};
  }
  if (op == "board") {
    std::string sets;
    std::vector<Json> values;
    for (const auto& [name, value] : entry["fields"].items()) {
      // These keys say which row is meant and must not be rewritten by the fields; `state` is left
      // out because it is set below, and a column may be named only once.
      if (!is_record_column(name) || name == "record_id" || name == "run_id" || name == "board" || name == "state") {
        continue;
      }
      // Each part ends in a comma because the fixed columns follow. The field `result` alone gives
      // "SET result = ?, state = ?, seen_at = ?", and the values are pushed in that same order,
      // before those of the WHERE.
      sets += name + " = ?, ";
      values.push_back(value);
    }
    values.push_back(entry["fields"].value("state", Json("finished")));
    values.push_back(entry["seen_at"]);
    values.push_back(entry["run_id"]);
    values.push_back(entry["board"]);
    if (Status updated = run(db_,
                             "UPDATE records SET " + sets +
                                 "state = ?, seen_at = ? WHERE run_id = ? AND board = ? AND state = 'running'",
                             values);
        !updated) {
      return updated;
    }
    // No row changed means that the board is unknown or already closed. On a first write the
    // caller has to hear of it; on a replay it is the normal case of an entry applied before.
    if (sqlite3_changes(db_) == 0 && !replaying) {
      return fail("board " + entry["board"].dump() + " of run " + entry["run_id"].dump() + " has no running record");
    }
    return {};
  }
  if (op == "boards" || op == "complete") {
    // One board entry per board, in one transaction; a board without a running record is
    // not a fault here.
    for (const Json& board : entry["boards"]) {
      std::string sets;
      std::vector<Json> values;
      for (const auto& [name, value] : board["fields"].items()) {
        if (!is_record_column(name) || name == "record_id" || name == "run_id" || name == "board" || name == "state") {
          continue;
        }
        sets += name + " = ?, ";
        values.push_back(value);
      }
      std::string where = " WHERE run_id = ? AND board = ?";
      // "boards" closes boards that are still running and sets their state. "complete" fills in
      // fields whatever the state, and leaves the state alone.
      if (op == "boards") {
        sets += "state = ?, ";
        values.push_back(board["fields"].value("state", Json("finished")));
        where += " AND state = 'running'";
      }
      values.push_back(entry["seen_at"]);
      values.push_back(entry["run_id"]);
      values.push_back(board["board"]);
      if (Status updated = run(db_, "UPDATE records SET " + sets + "seen_at = ?" + where, values); !updated) {
        return updated;
      }
    }
    // The fields may have changed results, so the run's counts are taken again.
    return recount(db_, entry["run_id"], Json());
  }
  if (op == "run") {
    const Json& fields = entry["fields"];
    const Json finished = fields.value("finished_at", Json());
    // Boards still running when the run ends have no outcome of their own. They are marked first,
    // because the recount below relies on their result.
    if (Status closed = run(db_,
                            "UPDATE records SET state = 'unfinished', result = 'unfinished', seen_at = ? "
                            "WHERE run_id = ? AND state = 'running'",
                            {entry["seen_at"], entry["run_id"]});
        !closed) {
      return closed;
    }
    // Only gaps are filled: a board that was closed with its own exit code or time keeps them.
    if (Status filled = run(db_,
                            "UPDATE records SET exit_code = COALESCE(exit_code, ?), "
                            "finished_at = COALESCE(finished_at, ?) WHERE run_id = ?",
                            {fields.value("exit_code", Json()), finished, entry["run_id"]});
        !filled) {
      return filled;
    }
    return recount(db_, entry["run_id"], finished);
  }
  // Ends records whose process is gone. The time they were last seen stands in for the missing
  // finish time, and the condition on `state` makes a replay leave records alone that are no
  // longer running.
  if (op == "interrupt") {
    for (const Json& id : entry["record_ids"]) {
      if (Status marked = run(db_,
                              "UPDATE records SET state = 'interrupted', result = 'unfinished', "
                              "finished_at = COALESCE(finished_at, seen_at) WHERE record_id = ? AND state = 'running'",
                              {id});
          !marked) {
        return marked;
      }
    }
    for (const Json& run_id : entry["run_ids"]) {
      if (Status counted = recount(db_, run_id, Json()); !counted) return counted;
    }
    return {};
  }
  return fail("unknown journal entry: " + op);
}

// Describes all unsent records as "add" entries, one for each run, so that replaying them into an
// empty store brings them back with their run. `sent` is not part of an entry; the column's
// default makes a restored record unsent.
std::vector<Json> StationStore::unsent_as_journal() {
  const std::vector<Column> columns = stored_columns();
  std::vector<std::string> names;
  names.reserve(columns.size());
  for (const Column& column : columns) names.emplace_back(column.name);
  std::vector<std::string> run_names(std::begin(kRunColumns), std::end(kRunColumns));
  std::vector<Json> entries;
  std::map<std::string, std::size_t> entry_of_run;
  Statement select(db_, "SELECT " + list_of(names) + " FROM records WHERE sent = 0 ORDER BY seq");
  Statement run_row(db_, "SELECT " + list_of(run_names) + " FROM runs WHERE run_id = ?");
  while (select.ok() && select.step() == SQLITE_ROW) {
    Json record = Json::object();
    for (std::size_t i = 0; i < names.size(); ++i) record[names[i]] = select.column(static_cast<int>(i));
    const std::string run_id = record["run_id"].get<std::string>();
    // Maps a run to its entry's place, so rows of one run are gathered even when others lie
    // between them: rows of runs A, B, A give two entries, A with two records and B with one.
    auto [at, fresh] = entry_of_run.try_emplace(run_id, entries.size());
    if (fresh) {
      // Should the run's own row be missing, these two fields still satisfy the NOT NULL columns
      // of `runs`.
      Json run = Json{{"run_id", run_id}, {"station", record["station"]}};
      run_row.reset();
      run_row.bind(1, run_id);
      if (run_row.ok() && run_row.step() == SQLITE_ROW) {
        for (int i = 0; i < static_cast<int>(run_names.size()); ++i) run[run_names[i]] = run_row.column(i);
      }
      entries.push_back(Json{{"op", "add"}, {"run", run}, {"records", Json::array()}});
    }
    entries[at->second]["records"].push_back(std::move(record));
  }
  return entries;
}

void StationStore::compact_journal() {
  if (pending_ > 0) return;  // the journal holds writes the store does not
  Statement waiting(db_, "SELECT 1 FROM records WHERE sent = 0 LIMIT 1");
  if (!waiting.ok()) return;
  // With nothing unsent the journal has nothing left to protect and is emptied. Otherwise it is
  // rewritten only from a certain size on, so that not every upload pays for a rewrite.
  if (waiting.step() != SQLITE_ROW) {
    (void)journal_->truncate(0);
  } else if (journal_->size() >= options_.journal_compact_bytes) {
    (void)journal_->rewrite(unsent_as_journal());
  }
}

// The same entry goes to the journal and to `apply`, so a later replay does just what this write
// did. The other writers of runs and boards follow this pattern.
Status StationStore::add_run(const Json& run_row, const std::vector<Json>& records) {
  std::lock_guard writing(write_mutex_);
  std::unique_lock lock(mutex_);
  const Json entry{{"op", "add"}, {"run", run_row}, {"records", records}};
  return write(lock, "record run", &entry, [&] { return apply(entry, false); });
}

// Stores a run's records before their outcome is known. `unsent` passes over them while they are
// running, and they are closed later by board, by run, or by `interrupt_orphans`.
Status StationStore::open_run(const Json& run_row, const std::vector<Json>& records) {
  std::lock_guard writing(write_mutex_);
  std::unique_lock lock(mutex_);
  const std::string seen = now_text();
  Json running = Json::array();
  for (Json record : records) {
    record["state"] = "running";
    // Lets a later start tell whether the process that was running this board is still there.
    record["owner_pid"] = this_process();
    record["seen_at"] = seen;
    // A board that never gets an outcome is then counted as unfinished and not left out of the
    // counts.
    if (!record.contains("result") || record["result"].is_null()) record["result"] = "unfinished";
    running.push_back(std::move(record));
  }
  const Json entry{{"op", "open"}, {"run", run_row}, {"records", running}};
  return write(lock, "open run", &entry, [&] { return apply(entry, false); });
}

Status StationStore::close_board(const std::string& run_id, std::int64_t board, const Json& fields) {
  std::lock_guard writing(write_mutex_);
  std::unique_lock lock(mutex_);
  const Json entry{{"op", "board"}, {"run_id", run_id}, {"board", board}, {"fields", fields}, {"seen_at", now_text()}};
  return write(lock, "close board", &entry, [&] { return apply(entry, false); });
}

namespace {

Json board_entries(const std::vector<std::pair<std::int64_t, Json>>& boards) {
  Json entries = Json::array();
  for (const auto& [board, fields] : boards) entries.push_back(Json{{"board", board}, {"fields", fields}});
  return entries;
}

}  // namespace

Status StationStore::close_boards(const std::string& run_id, const std::vector<std::pair<std::int64_t, Json>>& boards) {
  std::lock_guard writing(write_mutex_);
  std::unique_lock lock(mutex_);
  const Json entry{{"op", "boards"}, {"run_id", run_id}, {"boards", board_entries(boards)}, {"seen_at", now_text()}};
  return write(lock, "close boards", &entry, [&] { return apply(entry, false); });
}

Status StationStore::complete_boards(const std::string& run_id,
                                     const std::vector<std::pair<std::int64_t, Json>>& boards) {
  std::lock_guard writing(write_mutex_);
  std::unique_lock lock(mutex_);
  const Json entry{{"op", "complete"}, {"run_id", run_id}, {"boards", board_entries(boards)}, {"seen_at", now_text()}};
  return write(lock, "complete run", &entry, [&] { return apply(entry, false); });
}

Result<std::vector<Json>> StationStore::run_records(const std::string& run_id) {
  std::lock_guard lock(mutex_);
  Statement select(db_, "SELECT " + column_list() + " FROM records WHERE run_id = ? ORDER BY board, seq");
  if (!select.ok()) return fail(select.error());
  select.bind(1, run_id);
  std::vector<Json> found;
  int rc;
  while ((rc = select.step()) == SQLITE_ROW) found.push_back(record_from_row(select, 0));
  // The loop also ends on an error, so the rows read so far are answered only if SQLite reached
  // the end.
  if (rc != SQLITE_DONE) return fail(select.error());
  return found;
}

Status StationStore::close_run(const std::string& run_id, const Json& fields) {
  std::lock_guard writing(write_mutex_);
  std::unique_lock lock(mutex_);
  const Json entry{{"op", "run"}, {"run_id", run_id}, {"fields", fields}, {"seen_at", now_text()}};
  return write(lock, "close run", &entry, [&] { return apply(entry, false); });
}

Result<std::vector<Json>> StationStore::interrupt_orphans(std::function<bool(std::int64_t)> alive) {
  if (!alive) alive = process_alive;
  std::lock_guard writing(write_mutex_);
  std::unique_lock lock(mutex_);
  Json record_ids = Json::array();
  std::set<std::string> run_ids;
  {
    // The block finalizes this SELECT before `write` runs, which may have to close the connection,
    // and that fails while a statement is open.
    Statement select(db_, "SELECT record_id, run_id, owner_pid FROM records WHERE state = 'running' ORDER BY seq");
    if (!select.ok()) return fail(select.error());
    while (select.step() == SQLITE_ROW) {
      const Json pid = select.column(2);
      const std::int64_t owner = pid.is_number_integer() ? pid.get<std::int64_t>() : 0;
      // Running records of this process and of other live ones are left alone; a missing owner
      // counts as 0, which the default check takes as gone.
      if (owner == this_process() || alive(owner)) continue;
      record_ids.push_back(select.column(0));
      run_ids.insert(select.column(1).get<std::string>());
    }
  }
  if (record_ids.empty()) return std::vector<Json>();
  const Json entry{{"op", "interrupt"}, {"record_ids", record_ids}, {"run_ids", run_ids}};
  if (Status marked = write(lock, "mark interrupted runs", &entry, [&] { return apply(entry, false); }); !marked) {
    return fail(marked.error());
  }
  std::vector<Json> interrupted;
  // Read back after the write, so that the caller gets the records with the values the update gave
  // them.
  Statement select(db_, "SELECT " + column_list() + " FROM records WHERE record_id = ?");
  for (const Json& id : record_ids) {
    select.reset();
    select.bind(1, id);
    if (select.step() == SQLITE_ROW) interrupted.push_back(record_from_row(select, 0));
  }
  return interrupted;
}

// An empty body is enough, because `write` replays the journal whenever something is pending. The
// count is looked at first without a mutex, so the usual case costs nothing, and `wait` is false
// to try only once.
void StationStore::flush_pending() {
  if (pending_.load() == 0) return;
  std::lock_guard writing(write_mutex_);
  std::unique_lock lock(mutex_);
  (void)write(
      lock, "store the waiting records", nullptr, [] { return Status(); }, false);
}

// Keeps a run's records out of `unsent` until the given time or until `release_run`. Holding the
// same run again replaces its time. This lives in memory only, so a restart ends every hold.
void StationStore::hold_run(const std::string& run_id, std::chrono::steady_clock::time_point until) {
  std::lock_guard lock(held_mutex_);
  held_[run_id] = until;
}

void StationStore::release_run(const std::string& run_id) {
  std::lock_guard lock(held_mutex_);
  held_.erase(run_id);
}

// Stores waiting writes first, so that their records can be offered as well. The held runs are
// copied under their own mutex, which is released before `mutex_` is taken.
Result<std::vector<QueuedRecord>> StationStore::unsent(int limit) {
  flush_pending();
  std::vector<std::string> held;
  {
    std::lock_guard lock(held_mutex_);
    const auto now = std::chrono::steady_clock::now();
    // Expired holds are dropped here, so a run whose release never comes is sent once its time is
    // over.
    std::erase_if(held_, [&](const auto& entry) { return entry.second <= now; });
    for (const auto& entry : held_) held.push_back(entry.first);
  }
  std::lock_guard lock(mutex_);
  // The test for a null state is needed because in SQL a null compared with 'running' is not true,
  // which would leave such records unsent for good.
  Statement select(db_, "SELECT seq, " + column_list() +
                            " FROM records WHERE sent = 0 AND (state IS NULL OR state <> 'running')" +
                            (held.empty() ? std::string() : " AND run_id NOT IN (" + placeholders(held.size()) + ")") +
                            " ORDER BY seq LIMIT ?");
  if (!select.ok()) return fail(select.error());
  int at = 1;
  // The held runs fill the placeholders of NOT IN, and the limit takes the one after them: with
  // two held runs it is parameter 3.
  for (const std::string& run_id : held) select.bind(at++, run_id);
  select.bind(at, limit);
  std::vector<QueuedRecord> queued;
  int rc;
  while ((rc = select.step()) == SQLITE_ROW) {
    queued.push_back({select.column(0).get<std::int64_t>(), record_from_row(select, 1)});
  }
  if (rc != SQLITE_DONE) return fail(select.error());
  return queued;
}

Status StationStore::mark_sent(const std::vector<std::int64_t>& seqs) {
  std::lock_guard writing(write_mutex_);
  std::unique_lock lock(mutex_);
  // Passes no journal entry: if the store is locked this fails, the records stay unsent, and
  // `unsent` offers them again.
  Status marked = write(lock, "mark records sent", nullptr, [&]() -> Status {
    Statement update(db_, "UPDATE records SET sent = 1 WHERE seq = ?");
    for (std::int64_t seq : seqs) {
      update.reset();
      update.bind(1, seq);
      if (update.step() != SQLITE_DONE) return fail(update.error());
    }
    return {};
  });
  // Only after the commit, since the journal must keep a record until the store has it marked as
  // sent.
  if (marked) compact_journal();
  return marked;
}

Status StationStore::mark_rejected(std::int64_t seq, const std::string& reason) {
  std::lock_guard writing(write_mutex_);
  std::unique_lock lock(mutex_);
  return write(lock, "set a refused record aside", nullptr, [&] {
    // `sent` is 0 for waiting, 1 for uploaded and 2 for refused. `unsent` asks for 0, so a refused
    // record no longer blocks the queue but stays in the store with its reason.
    return run(db_, "UPDATE records SET sent = 2, rejected_reason = ? WHERE seq = ?", {reason, seq});
  });
}

Result<std::vector<Json>> StationStore::rejected(int limit) {
  std::lock_guard lock(mutex_);
  Statement select(
      db_, "SELECT " + column_list() + ", rejected_reason FROM records WHERE sent = 2 ORDER BY seq DESC LIMIT ?");
  if (!select.ok()) return fail(select.error());
  select.bind(1, limit);
  std::vector<Json> found;
  int rc;
  while ((rc = select.step()) == SQLITE_ROW) {
    Json record = record_from_row(select, 0);
    // The reason was selected behind the record's columns, so its index is their count.
    record["rejected_reason"] = select.column(static_cast<int>(kRecordColumns.size()));
    found.push_back(std::move(record));
  }
  if (rc != SQLITE_DONE) return fail(select.error());
  return found;
}

Result<std::int64_t> StationStore::unsent_count() {
  flush_pending();
  std::lock_guard lock(mutex_);
  Statement count(db_, "SELECT count(*) FROM records WHERE sent = 0 AND (state IS NULL OR state <> 'running')");
  if (!count.ok() || count.step() != SQLITE_ROW) return fail(count.error());
  // `pending_` is not zero here only if the flush failed. It counts waiting writes, not records:
  // 10 unsent rows and 2 waiting writes give 12. Held runs are included, although `unsent` leaves
  // them out.
  return count.column(0).get<std::int64_t>() + pending_;
}

Result<std::vector<Json>> StationStore::find_by_uid(const std::string& uid, int limit) {
  std::lock_guard lock(mutex_);
  // A board is found by its UID or by the serial scanned for it.
  Statement select(db_, "SELECT " + column_list() +
                            " FROM records WHERE uid = ? OR board_serial = ? ORDER BY seq DESC LIMIT ?");
  if (!select.ok()) return fail(select.error());
  select.bind(1, uid);
  select.bind(2, uid);
  select.bind(3, limit);
  std::vector<Json> found;
  int rc;
  while ((rc = select.step()) == SQLITE_ROW) found.push_back(record_from_row(select, 0));
  if (rc != SQLITE_DONE) return fail(select.error());
  return found;
}

// Tells three cases apart: an error, no earlier success (an empty optional), and the success
// stored last, by `seq` and not by its finish time. A success without a finish time is still
// answered, with empty text for the time.
Result<std::optional<EarlierSuccess>> StationStore::last_success(const std::string& uid) {
  std::lock_guard lock(mutex_);
  Statement select(db_,
                   "SELECT station, finished_at FROM records WHERE uid = ? AND result = 'success' "
                   "ORDER BY seq DESC LIMIT 1");
  if (!select.ok()) return fail(select.error());
  select.bind(1, uid);
  const int rc = select.step();
  if (rc == SQLITE_DONE) return std::optional<EarlierSuccess>();
  if (rc != SQLITE_ROW) return fail(select.error());
  const Json finished = select.column(1);
  return std::optional<EarlierSuccess>(
      EarlierSuccess{select.column(0).get<std::string>(), finished.is_string() ? finished.get<std::string>() : ""});
}

Result<Json> StationStore::recent_runs(int limit) {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names(std::begin(kRunColumns), std::end(kRunColumns));
  // Newest first, by the order in which runs were stored. The columns come back in the order of
  // `kRunColumns`, which the loop below uses to name them.
  Statement select(db_, "SELECT " + list_of(names) + " FROM runs ORDER BY seq DESC LIMIT ?");
  if (!select.ok()) return fail(select.error());
  select.bind(1, limit);
  Json runs = Json::array();
  int rc;
  while ((rc = select.step()) == SQLITE_ROW) {
    Json run_row = Json::object();
    for (int i = 0; i < static_cast<int>(std::size(kRunColumns)); ++i) run_row[kRunColumns[i]] = select.column(i);
    runs.push_back(std::move(run_row));
  }
  if (rc != SQLITE_DONE) return fail(select.error());
  return runs;
}

}  // namespace quarn::records
