#include "records/station_store.h"

#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <system_error>

#include "base/app_identity.h"
#include "platform/paths.h"
#include "records/record_columns.h"
#include "records/record_time.h"

namespace quarn::records {
namespace fs = std::filesystem;
namespace {

const char* const kRunColumns[] = {"run_id",       "retry_of", "station",   "started_at", "finished_at", "product",
                                   "image_digest", "boards",   "succeeded", "failed",     "unfinished"};

std::string sql_type(ColumnKind kind) { return kind == ColumnKind::Integer ? "INTEGER" : "TEXT"; }

std::string column_list() {
  std::string list;
  for (const Column& column : kRecordColumns) {
    if (!list.empty()) list += ", ";
    list += column.name;
  }
  return list;
}

std::string placeholders(std::size_t count) {
  std::string list;
  for (std::size_t i = 0; i < count; ++i) list += i == 0 ? "?" : ", ?";
  return list;
}

// One prepared statement, finalized on every path.
class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) : db_(db) {
    status_ = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement_, nullptr);
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return status_ == SQLITE_OK; }
  std::string error() const { return sqlite3_errmsg(db_); }
  sqlite3_stmt* get() const { return statement_; }

  void bind(int index, const Json& value) {
    if (value.is_null()) {
      sqlite3_bind_null(statement_, index);
    } else if (value.is_number_integer()) {
      sqlite3_bind_int64(statement_, index, value.get<std::int64_t>());
    } else if (value.is_string()) {
      const std::string& text = value.get_ref<const std::string&>();
      sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    } else {
      const std::string text = value.dump();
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

Json record_from_row(const Statement& statement, int first) {
  Json record = Json::object();
  for (std::size_t i = 0; i < kRecordColumns.size(); ++i) {
    record[std::string(kRecordColumns[i].name)] = statement.column(first + static_cast<int>(i));
  }
  return record;
}

// True when SQLite reports the file as damaged or not a database at all.
bool is_damage(int code) {
  const int primary = code & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

struct Opened {
  sqlite3* db = nullptr;
  int damage = 0;  // nonzero: the file is damaged (the SQLite code), db is closed
  std::string error;
};

fs::path open_marker(const fs::path& file) {
  fs::path marker = file;
  marker += kOpenMarkerSuffix;
  return marker;
}

// Opens the file and looks for damage: always the header, the schema and the queue's
// ends (cheap); the whole file (quick_check, seconds for a million records) only when the
// last session did not close the store, since that is how a file gets damaged.
Opened open_checked(const fs::path& file) {
  Opened opened;
  const std::u8string name = file.u8string();
  int rc = sqlite3_open_v2(reinterpret_cast<const char*>(name.c_str()), &opened.db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    opened.error = opened.db != nullptr ? sqlite3_errmsg(opened.db) : "out of memory";
    sqlite3_close(opened.db);
    opened.db = nullptr;
    return opened;
  }
  sqlite3_busy_timeout(opened.db, 5000);
  std::error_code ec;
  const bool unclean = fs::exists(open_marker(file), ec);
  // The journal mode touches the header: a file that is no database fails here.
  Status wal = exec(opened.db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
  rc = sqlite3_errcode(opened.db);
  if (!wal && is_damage(rc)) {
    opened.damage = rc;
  } else if (!wal) {
    opened.error = wal.error();
  } else {
    for (const char* probe : {"SELECT count(*) FROM sqlite_schema", "SELECT max(seq) FROM records",
                              "SELECT count(*) FROM records WHERE sent = 0", "SELECT max(seq) FROM runs"}) {
      Statement check(opened.db, probe);
      rc = check.ok() ? check.step() : sqlite3_errcode(opened.db);
      if (is_damage(rc)) opened.damage = rc;
    }
    if (unclean && opened.damage == 0) {
      Statement check(opened.db, "PRAGMA quick_check");
      rc = check.ok() ? check.step() : sqlite3_errcode(opened.db);
      if (is_damage(rc) || (rc == SQLITE_ROW && check.column(0) != "ok")) opened.damage = SQLITE_CORRUPT;
    }
  }
  if (opened.damage != 0 || !opened.error.empty()) {
    sqlite3_close(opened.db);
    opened.db = nullptr;
  }
  return opened;
}

// The rows that can still be read from a damaged store, in order, until the first fault.
struct Salvage {
  std::vector<std::pair<Json, bool>> records;  // record, sent
  std::vector<Json> runs;
};

Salvage salvage(const fs::path& damaged) {
  Salvage found;
  sqlite3* db = nullptr;
  const std::u8string name = damaged.u8string();
  if (sqlite3_open_v2(reinterpret_cast<const char*>(name.c_str()), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return found;
  }
  {
    Statement select(db, "SELECT " + column_list() + ", sent FROM records ORDER BY seq");
    while (select.ok() && select.step() == SQLITE_ROW) {
      found.records.emplace_back(record_from_row(select, 0),
                                 select.column(static_cast<int>(kRecordColumns.size())) == 1);
    }
    std::string run_list;
    for (const char* column : kRunColumns) run_list += std::string(run_list.empty() ? "" : ", ") + column;
    Statement runs(db, "SELECT " + run_list + " FROM runs ORDER BY seq");
    while (runs.ok() && runs.step() == SQLITE_ROW) {
      Json run = Json::object();
      for (int i = 0; i < static_cast<int>(std::size(kRunColumns)); ++i) run[kRunColumns[i]] = runs.column(i);
      found.runs.push_back(std::move(run));
    }
  }
  sqlite3_close(db);
  return found;
}

}  // namespace

Result<fs::path> station_store_path() {
  const std::optional<fs::path> root = platform::user_data_root();
  if (!root) return fail("failed to get data dir");
  return *root / kAppIdentifier / "station_records.sqlite";
}

Result<std::unique_ptr<StationStore>> StationStore::open(const fs::path& file) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) return fail("open station records failed: " + ec.message());
  std::unique_ptr<StationStore> store(new StationStore());
  store->file_ = file;
  Opened opened = open_checked(file);
  Salvage rescued;
  if (opened.damage != 0) {
    // Set the damaged file aside under a free name, with its journal files.
    fs::path aside;
    for (int n = 1;; ++n) {
      aside = file;
      aside += ".damaged-" + std::to_string(now_ms()) + (n > 1 ? "-" + std::to_string(n) : "");
      if (!fs::exists(aside, ec)) break;
    }
    fs::rename(file, aside, ec);
    if (ec) return fail("open station records failed: the store is damaged and cannot be set aside: " + ec.message());
    for (const char* suffix : {"-wal", "-shm"}) {
      fs::path journal = file;
      journal += suffix;
      fs::path journal_aside = aside;
      journal_aside += suffix;
      if (fs::exists(journal, ec)) fs::rename(journal, journal_aside, ec);
    }
    rescued = salvage(aside);
    store->notice_ = "The station's record store was damaged; it was set aside as \"" +
                     std::string(reinterpret_cast<const char*>(aside.u8string().c_str())) +
                     "\" and a new one was started (" + std::to_string(rescued.records.size()) + " records recovered).";
    opened = open_checked(file);
  }
  if (opened.db == nullptr) {
    return fail("open station records failed: " + (opened.error.empty() ? std::string("damaged") : opened.error));
  }
  store->db_ = opened.db;
  { std::ofstream marker(open_marker(file), std::ios::binary); }
  if (Status schema = store->prepare_schema(); !schema) return fail("open station records failed: " + schema.error());
  if (!rescued.records.empty() || !rescued.runs.empty()) {
    (void)exec(store->db_, "BEGIN");  // a failure shows at COMMIT
    for (const Json& run : rescued.runs) {
      Statement insert(store->db_,
                       "INSERT OR IGNORE INTO runs (run_id, retry_of, station, started_at, finished_at, "
                       "product, image_digest, boards, succeeded, failed, unfinished) VALUES (" +
                           placeholders(11) + ")");
      int i = 1;
      for (const char* column : kRunColumns) insert.bind(i++, run[column]);
      insert.step();
    }
    for (const auto& [record, sent] : rescued.records) {
      Statement insert(store->db_, "INSERT OR IGNORE INTO records (" + column_list() + ", sent) VALUES (" +
                                       placeholders(kRecordColumns.size() + 1) + ")");
      int i = 1;
      for (const Column& column : kRecordColumns) insert.bind(i++, record[std::string(column.name)]);
      insert.bind(i, sent ? 1 : 0);
      insert.step();
    }
    if (Status committed = exec(store->db_, "COMMIT"); !committed) {
      return fail("open station records failed: " + committed.error());
    }
  }
  return store;
}

StationStore::~StationStore() {
  // A store that showed damage keeps its mark, so the next start checks it whole.
  if (!damage_seen_ && sqlite3_close(db_) == SQLITE_OK) {
    std::error_code ignored;
    fs::remove(open_marker(file_), ignored);  // closed cleanly: no full check next time
  }
}

Status StationStore::prepare_schema() {
  std::string columns;
  for (const Column& column : kRecordColumns) {
    columns += std::string(column.name) + " " + sql_type(column.kind) + (column.nullable ? "" : " NOT NULL") + ", ";
  }
  return exec(
      db_, "CREATE TABLE IF NOT EXISTS records (seq INTEGER PRIMARY KEY AUTOINCREMENT, " + columns +
               "sent INTEGER NOT NULL DEFAULT 0, UNIQUE (record_id));"
               "CREATE INDEX IF NOT EXISTS records_by_uid ON records (uid, seq);"
               "CREATE INDEX IF NOT EXISTS records_unsent ON records (seq) WHERE sent = 0;"
               "CREATE TABLE IF NOT EXISTS runs (seq INTEGER PRIMARY KEY AUTOINCREMENT, run_id TEXT NOT NULL UNIQUE, "
               "retry_of TEXT, station TEXT NOT NULL, started_at TEXT, finished_at TEXT, product TEXT, "
               "image_digest TEXT, boards INTEGER, succeeded INTEGER, failed INTEGER, unfinished INTEGER);");
}

Status StationStore::add_run(const Json& run, const std::vector<Json>& records) {
  std::lock_guard lock(mutex_);
  if (Status begun = exec(db_, "BEGIN IMMEDIATE"); !begun) return fail("record run failed: " + begun.error());
  auto abandon = [&](const std::string& error) -> Status {
    if (is_damage(sqlite3_errcode(db_))) damage_seen_ = true;
    (void)exec(db_, "ROLLBACK");  // the first error is the one to tell
    return fail("record run failed: " + error);
  };
  {
    Statement insert(db_,
                     "INSERT INTO runs (run_id, retry_of, station, started_at, finished_at, product, "
                     "image_digest, boards, succeeded, failed, unfinished) VALUES (" +
                         placeholders(11) + ")");
    if (!insert.ok()) return abandon(insert.error());
    int i = 1;
    for (const char* column : kRunColumns) insert.bind(i++, run.value(column, Json()));
    if (insert.step() != SQLITE_DONE) return abandon(insert.error());
  }
  Statement insert(db_,
                   "INSERT INTO records (" + column_list() + ") VALUES (" + placeholders(kRecordColumns.size()) + ")");
  if (!insert.ok()) return abandon(insert.error());
  for (const Json& record : records) {
    sqlite3_reset(insert.get());
    int i = 1;
    for (const Column& column : kRecordColumns) insert.bind(i++, record.value(std::string(column.name), Json()));
    if (insert.step() != SQLITE_DONE) return abandon(insert.error());
  }
  if (Status committed = exec(db_, "COMMIT"); !committed) return abandon(committed.error());
  return {};
}

Result<std::vector<QueuedRecord>> StationStore::unsent(int limit) {
  std::lock_guard lock(mutex_);
  Statement select(db_, "SELECT seq, " + column_list() + " FROM records WHERE sent = 0 ORDER BY seq LIMIT ?");
  if (!select.ok()) return fail(select.error());
  select.bind(1, limit);
  std::vector<QueuedRecord> queued;
  int rc;
  while ((rc = select.step()) == SQLITE_ROW) {
    queued.push_back({select.column(0).get<std::int64_t>(), record_from_row(select, 1)});
  }
  if (rc != SQLITE_DONE) return fail(select.error());
  return queued;
}

Status StationStore::mark_sent(const std::vector<std::int64_t>& seqs) {
  std::lock_guard lock(mutex_);
  if (Status begun = exec(db_, "BEGIN IMMEDIATE"); !begun) return begun;
  Statement update(db_, "UPDATE records SET sent = 1 WHERE seq = ?");
  for (std::int64_t seq : seqs) {
    sqlite3_reset(update.get());
    update.bind(1, seq);
    if (update.step() != SQLITE_DONE) {
      std::string error = update.error();
      (void)exec(db_, "ROLLBACK");
      return fail(error);
    }
  }
  return exec(db_, "COMMIT");
}

Result<std::int64_t> StationStore::unsent_count() {
  std::lock_guard lock(mutex_);
  Statement count(db_, "SELECT count(*) FROM records WHERE sent = 0");
  if (!count.ok() || count.step() != SQLITE_ROW) return fail(count.error());
  return count.column(0).get<std::int64_t>();
}

Result<std::vector<Json>> StationStore::find_by_uid(const std::string& uid, int limit) {
  std::lock_guard lock(mutex_);
  Statement select(db_, "SELECT " + column_list() + " FROM records WHERE uid = ? ORDER BY seq DESC LIMIT ?");
  if (!select.ok()) return fail(select.error());
  select.bind(1, uid);
  select.bind(2, limit);
  std::vector<Json> found;
  int rc;
  while ((rc = select.step()) == SQLITE_ROW) found.push_back(record_from_row(select, 0));
  if (rc != SQLITE_DONE) return fail(select.error());
  return found;
}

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
  std::string list;
  for (const char* column : kRunColumns) list += std::string(list.empty() ? "" : ", ") + column;
  Statement select(db_, "SELECT " + list + " FROM runs ORDER BY seq DESC LIMIT ?");
  if (!select.ok()) return fail(select.error());
  select.bind(1, limit);
  Json runs = Json::array();
  int rc;
  while ((rc = select.step()) == SQLITE_ROW) {
    Json run = Json::object();
    for (int i = 0; i < static_cast<int>(std::size(kRunColumns)); ++i) run[kRunColumns[i]] = select.column(i);
    runs.push_back(std::move(run));
  }
  if (rc != SQLITE_DONE) return fail(select.error());
  return runs;
}

}  // namespace quarn::records
