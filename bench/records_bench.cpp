// The records' benchmark rows, printed as one JSON object on standard output:
//   hashing   image identity vs `sha256sum` of the same files (throughput ratio)
//   drain     an outage backlog drained by the sender vs a plain batched insert of the
//             same rows through the same driver, into a PostgreSQL server started here
//   lookup    a UID among N records: station store and central database
// records-bench [--quick]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "records/central_database.h"
#include "records/image_identity.h"
#include "records/record_columns.h"
#include "records/record_sender.h"
#include "records/station_store.h"
#include "support/postgres_server.h"
#include "support/test_files.h"

namespace {

using namespace quarn;
using bench_timing::best_of;
using bench_timing::Clock;
using bench_timing::ms_since;

// The record depends only on its number and station, so the anchor's rows and the sender's backlog
// hold the same values. Record 13 gets run-1, board 6, port COM8 and uid13; record 20 counts as
// failed. The uid differs for each number, which the station lookup relies on when it expects one
// match.
Json record(long long n, const std::string& station) {
  Json r = Json::object();
  for (const records::Column& column : records::kRecordColumns) {
    // Each known column gets a value here first, null where that is allowed and an empty string
    // elsewhere, so the columns not set below are still present.
    r[std::string(column.name)] = column.nullable ? Json() : Json("");
  }
  r["record_id"] = "rec-" + station + "-" + std::to_string(n);
  r["run_id"] = "run-" + std::to_string(n / 8);
  r["station"] = station;
  r["board"] = n % 8 + 1;
  r["port"] = "COM" + std::to_string(n % 8 + 3);
  r["uid"] = "uid" + std::to_string(n);
  r["storage"] = "emmc";
  r["product"] = "K2";
  r["result"] = n % 10 == 0 ? "failed" : "success";
  r["image_digest"] = std::string(64, 'a');
  r["tool_sha256"] = std::string(64, 'b');
  r["app_version"] = "1.2.0";
  r["started_at"] = "2026-12-17T10:32:01.000+08:00";
  r["finished_at"] = "2026-12-17T10:32:05.120+08:00";
  r["recorded_at"] = "2026-12-17T10:32:06.000+08:00";
  return r;
}

// Adds the records in runs of 10,000; a million records make 100 calls. Each run row is named
// after its first record, such as fill-20000, apart from the run-N ids inside the records. A
// failed batch is reported and the loop goes on with the next.
void fill_store(records::StationStore& store, long long count, const std::string& station) {
  const long long per_run = 10000;
  for (long long first = 0; first < count; first += per_run) {
    std::vector<Json> batch;
    // The upper bound cuts the last batch short: a count of 1,000 gives one batch of 1,000.
    for (long long n = first; n < std::min(count, first + per_run); ++n) batch.push_back(record(n, station));
    Json run{{"run_id", "fill-" + std::to_string(first)}, {"station", station}, {"boards", batch.size()}};
    if (!store.add_run(run, batch)) std::fprintf(stderr, "records-bench: fill failed\n");
  }
}

Json hashing(bool quick) {
  testing::TempDir dir("bench-hash");
  const int files = 4;
  const std::size_t size = quick ? (std::size_t{8} << 20) : (std::size_t{128} << 20);
  std::string bytes(size, '\0');
  // The bytes are the same on every run of the benchmark and in all four files: byte 0 is 0, byte
  // 1 is 187, the low eight bits of 2654435761 >> 13.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
  std::string list;
  for (int i = 0; i < files; ++i) {
    const auto file = dir.write("img/part" + std::to_string(i) + ".img", bytes);
    // The list is pasted into a shell command line, so each path is quoted.
    list += " " + testing::sh_quote(file.string());
  }
  const auto image = dir.path() / "img";
  (void)records::image_digest(image);  // both read from the page cache
  const int repeats = quick ? 1 : 3;
  // One sha256sum process takes the four files, and its time includes starting the shell and the
  // tool; the other side runs inside this process.
  const double tool_ms = best_of(repeats, [&] { (void)platform::run_to_completion("sh", {"-c", "sha256sum" + list}); });
  const double ours_ms = best_of(repeats, [&] { (void)records::image_digest(image); });
  const double mib = static_cast<double>(size) * files / (1 << 20);
  // Both sides hash the same bytes, so the throughput ratio is the inverse of the times: 900 ms
  // against 300 ms gives 3, and a value above 1 means image_digest was quicker.
  return Json{
      {"mib", mib}, {"sha256sum_ms", tool_ms}, {"identity_ms", ours_ms}, {"throughput_ratio", tool_ms / ours_ms}};
}

// One server holds a database for each part, so no part sees another's rows. The anchor has to run
// before the drain, whose ratio divides by the anchor's time.
Json drain_and_lookup(bool quick) {
  testing::PostgresServer server;
  if (!server.running()) return Json{{"error", server.notes()}};
  const long long backlog = quick ? 1000 : 10000;
  const long long lookup_records = quick ? 100000 : 1000000;
  Json out;

  // The anchor: the same rows, a plain batched insert (100 rows a statement, 500 a transaction).
  server.sql("CREATE DATABASE anchor");
  server.sql("CREATE DATABASE drained");
  {
    {
      // This connection ends with its block, and creating the table stays out of the measured
      // time.
      auto central = records::CentralDatabase::connect(server.connection("anchor"), {}, 30);
      (void)(*central)->ensure_table();
    }
    std::vector<Json> rows;
    for (long long n = 0; n < backlog; ++n) rows.push_back(record(n, "bench"));
    // Both sides connect inside the clock: the sender has to as well.
    const auto start = Clock::now();
    auto central = records::CentralDatabase::connect(server.connection("anchor"), {}, 30);
    // The outer step is a transaction and the inner one a statement: 10,000 rows make 20
    // transactions of five statements each.
    for (std::size_t first = 0; first < rows.size(); first += 500) {
      (void)(*central)->connection().begin();
      for (std::size_t at = first; at < std::min(rows.size(), first + 500); at += records::kRowsPerInsert) {
        // The last statement of a transaction may be shorter, so the SQL is built for exactly the
        // number of rows bound to it.
        const std::size_t count = std::min(records::kRowsPerInsert, rows.size() - at);
        std::vector<platform::SqlValue> parameters;
        for (std::size_t i = at; i < at + count; ++i) {
          auto values = records::record_parameters(rows[i]);
          // The values go row after row into one flat list, which a single execute binds to the
          // multi-row insert.
          parameters.insert(parameters.end(), values.begin(), values.end());
        }
        (void)(*central)->connection().execute(records::insert_sql(count, false), parameters);
      }
      (void)(*central)->connection().commit();
    }
    out["anchor_insert_ms"] = ms_since(start);
  }
  {
    testing::TempDir dir("bench-drain");
    auto store = records::StationStore::open(dir.path() / "records.sqlite");
    // The whole backlog is stored before a sender exists, so the sender meets it all at once, as
    // after an outage.
    fill_store(**store, backlog, "bench");
    {
      // The table exists before the clock starts, as it does for the anchor.
      auto central = records::CentralDatabase::connect(server.connection("drained"), {}, 30);
      (void)(*central)->ensure_table();
    }
    const auto start = Clock::now();
    // Declared after the store it refers to, so it is destroyed first. The callback captures the
    // server by reference, which outlives it too.
    records::RecordSender sender(
        **store,
        [&] {
          return records::SenderConnection{server.connection("drained"), {}};
        },
        nullptr);
    // Waits ten minutes at most; the row count read below shows how much of the backlog arrived.
    sender.wait_until_up_to_date(std::chrono::minutes(10));
    out["drain_ms"] = ms_since(start);
    out["drained_rows"] = server.sql("SELECT count(*) FROM burn_records", "drained");
    out["drain_ratio"] = out["drain_ms"].get<double>() / out["anchor_insert_ms"].get<double>();
  }

  // Lookups among many records.
  out["lookup_records"] = lookup_records;
  {
    testing::TempDir dir("bench-lookup");
    const auto file = dir.path() / "records.sqlite";
    {
      auto store = records::StationStore::open(file);
      fill_store(**store, lookup_records, "bench");
    }
    const auto start = Clock::now();
    auto store = records::StationStore::open(file);
    out["station_open_ms"] = ms_since(start);
    // The probe moves on with each try, so the five tries ask for five different uids, 500000 to
    // 500004 in a full run, all within the filled range.
    long long probe = lookup_records / 2;
    out["station_lookup_ms"] = best_of(5, [&] {
      auto found = (*store)->find_by_uid("uid" + std::to_string(probe++), 500);
      if (!found || found->size() != 1) std::fprintf(stderr, "records-bench: station lookup found no record\n");
    });
  }
  {
    server.sql("CREATE DATABASE central");
    auto central = records::CentralDatabase::connect(server.connection("central"), {}, 60);
    (void)(*central)->ensure_table();
    // The server generates these rows itself, which spares sending a million records. The numbers
    // start at 1 and each has its own uid, so the probes from a third of the way up match one row
    // each.
    server.sql(
        "INSERT INTO burn_records (record_id, run_id, station, board, port, board_ip, uid, storage, product, "
        "link_type, download_mode, storage_type, firmware_type, image_dir, app_version, result, last_error, "
        "started_at, finished_at, recorded_at) SELECT 'r' || n, 'run' || (n / 8), 'st' || (n % 20), n % 8 + 1, "
        "'', '', 'uid' || n, 'emmc', 'K2', '', '', '', '', '', '1.2.0', 'success', '', now(), now(), now() "
        "FROM generate_series(1, " +
            std::to_string(lookup_records) + ") AS n",
        "central");
    // Gives the planner statistics for the rows just loaded, so the lookup is not planned from
    // those of an empty table.
    server.sql("ANALYZE burn_records", "central");
    long long probe = lookup_records / 3;
    // As the command does it: a connection of its own, then the query.
    out["central_lookup_ms"] = best_of(5, [&] {
      auto fresh = records::CentralDatabase::connect(server.connection("central"), {}, 5);
      auto found = (*fresh)->find_by_uid("uid" + std::to_string(probe++), 500);
      if (!found || found->size() != 1) std::fprintf(stderr, "records-bench: central lookup found no record\n");
    });
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape): a fault ends the run
  const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
  Json out{{"quick", quick}};
  out["hashing"] = hashing(quick);
  out["central"] = drain_and_lookup(quick);
  std::printf("%s\n", out.dump().c_str());
  return 0;
}
