// The yield's benchmark rows, printed as one JSON object on standard output:
//   line        the Line page's query (every station, this shift) and a work order's totals
//               over a central table of many records from 50 stations, against the plain
//               indexed aggregate of the same rows run by psql (its own \timing)
//   strip       the station strip's counts (shift, today, work order) over a large store
//   senders     50 stations' senders (processes) uploading 8-board runs every second into one
//               server for 60 s: every record arrives once, and how long the queues grow
// yield-bench [--quick]
// yield-bench --sender STATION SECONDS CONNECTION   (one station of the senders row)
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "bench_timing.h"
#include "platform/process.h"
#include "records/central_database.h"
#include "records/line_view.h"
#include "records/record_columns.h"
#include "records/record_sender.h"
#include "records/record_time.h"
#include "records/station_heartbeat.h"
#include "records/station_store.h"
#include "records/station_yield.h"
#include "support/postgres_server.h"
#include "support/shell_quote.h"
#include "support/test_files.h"

namespace {

using namespace quarn;
using bench_timing::best_of;
using bench_timing::Clock;
using bench_timing::ms_since;

constexpr long long kStations = 50;
constexpr long long kDayMs = 86'400'000;
constexpr long long kSpanDays = 200;
// A work order is a block of 10,000 consecutive records. As that is a multiple of ten, a failed
// attempt and its retry fall into the same one.
constexpr long long kPerWorkOrder = 10'000;

// Every tenth board fails its first attempt and passes its retry (the record after it):
// per ten records nine boards, nine passed, one failed, first-pass yield 8/9.
Json record(long long n, long long count, long long now) {
  Json r = Json::object();
  for (const records::Column& column : records::kRecordColumns) {
    r[std::string(column.name)] = column.nullable ? Json() : Json("");
  }
  // Records ending in 8 fail and those ending in 9 are their retries: 18 fails, 19 passes with
  // retry_of run-18, and both carry U18 and SN18.
  const bool retry = n % 10 == 9;
  const long long board = retry ? n - 1 : n;
  // Spreads the records evenly over the 200 days before now. With a million records neighbours are
  // 17,280 ms apart. Multiplying before dividing keeps the fraction, and the product stays near
  // 1.7e16 at that count, well within 64 bits.
  const long long start = now - kSpanDays * kDayMs + (n * kSpanDays * kDayMs) / count;
  r["record_id"] = "rec-" + std::to_string(n);
  // Each record has a run of its own here, so retry_of names exactly one earlier attempt.
  r["run_id"] = "run-" + std::to_string(n);
  r["retry_of"] = retry ? Json("run-" + std::to_string(n - 1)) : Json();
  r["station"] = "bench";
  r["board"] = n % 8 + 1;
  r["uid"] = "U" + std::to_string(board);
  r["board_serial"] = "SN" + std::to_string(board);
  r["work_order"] = "WO" + std::to_string(n / kPerWorkOrder);
  r["result"] = n % 10 == 8 ? "failed" : "success";
  r["app_version"] = "1.2.0";
  r["started_at"] = records::iso_local(start);
  r["finished_at"] = records::iso_local(start + 30000);
  r["recorded_at"] = records::iso_local(start + 31000);
  return r;
}

Json strip(bool quick) {
  const long long count = quick ? 20'000 : 1'000'000;
  testing::TempDir dir("bench-yield");
  auto store = records::StationStore::open(dir.path() / "records.sqlite");
  if (!store) return Json{{"error", store.error()}};
  // One reading of the clock serves both the records and the query windows, so the time spent
  // filling the store does not move the windows past the data.
  const long long now = records::now_ms();
  for (long long first = 0; first < count; first += 10'000) {
    std::vector<Json> batch;
    for (long long n = first; n < std::min(count, first + 10'000); ++n) batch.push_back(record(n, count, now));
    Json run{{"run_id", "fill-" + std::to_string(first)}, {"station", "bench"}, {"boards", batch.size()}};
    if (!(*store)->add_run(run, batch)) return Json{{"error", "fill failed"}};
  }
  records::StationYield yield(**store);
  // The last complete work order: a million records give WO99, records 990000 to 999999, which are
  // 10,000 attempts on 9,000 boards.
  const std::string work_order = "WO" + std::to_string(count / kPerWorkOrder - 1);
  records::YieldCounts shift, today, order;
  (void)yield.since(now);  // the index is made at the first query
  // The time covers the three queries together. The store no longer changes, so the counts kept
  // from the last try match those of the others.
  const double ms = best_of(5, [&] {
    // Eight hours hold about 1,670 of a million records, but only some 33 in the quick run.
    shift = *yield.since(now - 8 * 3'600'000LL);
    today = *yield.since(now - 20 * 3'600'000LL);
    order = *yield.for_work_order(work_order);
  });
  return Json{{"records", count},
              {"ms", ms},
              {"shift", records::to_json(shift)},
              {"today", records::to_json(today)},
              {"work_order", records::to_json(order)}};
}

// psql's own time of `sql` (\timing), best of `times`.
double psql_ms(testing::PostgresServer& server, const std::string& sql, int times) {
  // Stays at 1e300 if no try yields a timing, so a query that never ran shows up as an absurd time
  // rather than a fast one.
  double best = 1e300;
  // For long queries psql adds a readable form after the milliseconds, as in "Time: 1234.567 ms
  // (00:01.235)"; the pattern takes the first number only.
  const std::regex timing("Time: ([0-9.]+) ms");
  for (int i = 0; i < times; ++i) {
    // Both -c options run in one psql session, so the timing switched on by the first applies to
    // the second. The figure leaves out starting psql and connecting.
    auto done = platform::run_to_completion(
        "sh", {"-c", server.psql_command("line") + " -c '\\timing on' -c " + testing::sh_quote(sql)});
    const std::string out = done ? done->standard_output : "";
    std::smatch match;
    if (std::regex_search(out, match, timing)) best = std::min(best, std::stod(match[1]));
  }
  return best;
}

// Puts a literal in place of the $1 parameter, as psql gets the query as plain text. The search
// resumes where the value was inserted, so the value must not contain $1 itself, and the query
// must not use $10 or higher, which would match too.
std::string replaced(std::string sql, const std::string& value) {
  for (std::size_t at = sql.find("$1"); at != std::string::npos; at = sql.find("$1", at)) sql.replace(at, 2, value);
  return sql;
}

Json line(bool quick) {
  testing::PostgresServer server;
  if (!server.running()) return Json{{"error", server.notes()}};
  const long long count = quick ? 100'000 : 10'000'000;
  server.sql("CREATE DATABASE line");
  {
    auto central = records::CentralDatabase::connect(server.connection("line"), {}, 600);
    if (!central) return Json{{"error", central.error()}};
    (void)(*central)->ensure_table();
    (void)records::ensure_line_tables((*central)->connection());
  }
  const std::string n = "n::bigint";
  // The SQL form of the board rule in record(): number 19 gives 18, so a retry shares uid and
  // serial with its first attempt.
  const std::string board = "(CASE WHEN n % 10 = 9 THEN n - 1 ELSE n END)";
  const auto fill_start = Clock::now();
  // Follows record()'s pattern of failures and retries, but deals the rows out to 50 stations by
  // number, so a retry lands on the station after that of its first attempt: 18 on st18, 19 on
  // st19. The start times run up to the server's now() at this statement; with ten million rows
  // they are 1.728 s apart.
  server.sql(
      "INSERT INTO burn_records (record_id, run_id, retry_of, station, board, port, board_ip, uid, storage, product, "
      "link_type, download_mode, storage_type, firmware_type, image_dir, app_version, result, last_error, "
      "started_at, finished_at, recorded_at, work_order, board_serial) SELECT 'r' || n, 'run' || n, "
      "CASE WHEN n % 10 = 9 THEN 'run' || (n - 1) END, 'st' || (n % " +
          std::to_string(kStations) + "), n % 8 + 1, '', '', 'U' || " + board +
          ", 'emmc', 'K2', '', '', '', '', '', '1.2.0', CASE WHEN n % 10 = 8 THEN 'failed' ELSE 'success' END, '', "
          "now() - interval '" +
          std::to_string(kSpanDays) + " days' + (n * interval '" + std::to_string(kSpanDays) + " days') / " +
          std::to_string(count) + ", now(), now(), 'WO' || (n / " + std::to_string(kPerWorkOrder) + "), 'SN' || " +
          board + " FROM generate_series(0, " + std::to_string(count - 1) + ") AS n",
      "line");
  // Besides the planner's statistics, the vacuum sets the visibility map, without which index-only
  // scans would have to visit the table. It is part of fill_ms.
  server.sql("VACUUM ANALYZE burn_records", "line");
  const double fill_ms = ms_since(fill_start);
  // Fifty stations beating.
  server.sql(
      "INSERT INTO station_heartbeat (station, seen_at, waiting) SELECT 'st' || s, now(), 0 FROM "
      "generate_series(0, 49) AS s",
      "line");
  const std::string rows = server.sql("SELECT count(*) FROM burn_records", "line");

  // Taken after the fill, while the rows end at the fill's own now(). The window therefore holds
  // eight hours of rows, about 16,700 at full size, less those for the time that has passed since.
  const std::string shift_start = records::iso_local(records::now_ms() - 8 * 3'600'000LL);
  // A work order from the middle of the table: WO500 of ten million records, WO5 in the quick run.
  const std::string work_order = "WO" + std::to_string(count / kPerWorkOrder / 2);
  const int times = quick ? 1 : 5;
  Json out{{"records", rows}, {"fill_ms", fill_ms}, {"stations", kStations}};

  // The anchors: the plain indexed aggregates of the same rows: passed, failed and the
  // distinct boards, without the first-attempt rule.
  out["anchor_line_ms"] = psql_ms(server,
                                  "SELECT station, count(*) FILTER (WHERE result = 'success'), count(*) FILTER "
                                  "(WHERE result <> 'success'), count(DISTINCT board_serial) FROM burn_records "
                                  "WHERE started_at >= '" +
                                      shift_start + "'::timestamptz GROUP BY station",
                                  times);
  // Counts attempts rather than boards: a work order's 10,000 rows give 9,000 passed, 1,000 failed
  // and 9,000 distinct serials.
  out["anchor_work_order_ms"] = psql_ms(server,
                                        "SELECT count(*) FILTER (WHERE result = 'success'), count(*) FILTER (WHERE "
                                        "result <> 'success'), count(DISTINCT station), count(DISTINCT "
                                        "board_serial) FROM burn_records WHERE "
                                        "work_order = '" +
                                            work_order + "'",
                                        times);
  // The same queries through psql too, to tell the driver's share from the query's.
  out["psql_line_ms"] = psql_ms(server, replaced(records::line_stations_sql(), "'" + shift_start + "'"), times);
  // The quotes make the value an SQL literal; the calls through the driver below pass the bare
  // value instead.
  out["psql_work_order_ms"] =
      psql_ms(server, replaced(records::work_order_totals_sql(), "'" + work_order + "'"), times);

  // Opened before the clock starts, so line_ms and work_order_ms hold only the queries and the
  // handling of their results.
  auto central = records::CentralDatabase::connect(server.connection("line"), {}, 60);
  if (!central) return Json{{"error", central.error()}};
  Json stations, totals;
  out["line_ms"] = best_of(times, [&] { stations = *records::line_stations((*central)->connection(), shift_start); });
  out["work_order_ms"] =
      best_of(times, [&] { totals = *records::work_order_totals((*central)->connection(), work_order); });
  // As the page's command does it: a connection of its own first.
  out["line_with_connection_ms"] = best_of(times, [&] {
    auto fresh = records::CentralDatabase::connect(server.connection("line"), {}, 5);
    (void)records::ensure_line_tables((*fresh)->connection());
    (void)records::line_stations((*fresh)->connection(), shift_start);
  });
  out["line_stations"] = stations.size();
  // Null stands in when no station came back, as there is no first element to read then.
  out["first_station"] = stations.empty() ? Json() : stations[0]["shift"];
  out["work_order"] = totals;
  return out;
}

// One station: an 8-board run into its store every second for `seconds`, its sender
// uploading; prints the longest queue it saw, then waits until all is uploaded.
int sender_station(const std::string& station, int seconds, const std::string& connection) {
  testing::TempDir dir("bench-sender");
  auto store = records::StationStore::open(dir.path() / "records.sqlite");
  if (!store) return 1;
  // Declared after the store it works on, so it is destroyed first. The callback refers to this
  // function's parameters, which live as long as the call.
  records::RecordSender sender(
      **store,
      [&] {
        return records::SenderConnection{connection, {}, station};
      },
      nullptr);
  std::int64_t longest = 0;
  const long long now = records::now_ms();
  const auto start = Clock::now();
  for (int second = 0; second < seconds; ++second) {
    std::vector<Json> run;
    for (int board = 0; board < 8; ++board) {
      Json r = record(second * 8 + board, seconds * 8LL, now);
      // The station's name makes the ids unique across all the processes, as in st3-12-5, so a
      // record uploaded twice can be told from two records.
      r["record_id"] = station + "-" + std::to_string(second) + "-" + std::to_string(board);
      r["run_id"] = station + "-" + std::to_string(second);
      r["station"] = station;
      // record() points retries at run-N ids, but the runs are renamed here, so the link would
      // lead to no run.
      r["retry_of"] = nullptr;
      run.push_back(std::move(r));
    }
    (void)(*store)->add_run(
        Json{{"run_id", station + "-" + std::to_string(second)}, {"station", station}, {"boards", 8}}, run);
    sender.wake();
    // Read just after the run went in, so a longest queue of eight may be no more than one run's
    // own records.
    if (auto waiting = (*store)->unsent_count(); waiting) longest = std::max(longest, *waiting);
    // Waits for a point counted from the start, not for a second from now, so the time spent on a
    // run does not add up. A station that is late goes on at once.
    std::this_thread::sleep_until(start + std::chrono::seconds(second + 1));
  }
  const bool drained = sender.wait_until_up_to_date(std::chrono::minutes(5));
  // This line is what senders() parses: the longest queue, then 1 if all was uploaded within five
  // minutes, else 0. Anything else printed on standard output ahead of it would break the parsing.
  std::printf("%lld %d\n", static_cast<long long>(longest), drained ? 1 : 0);
  return 0;
}

// Runs each station as a process of its own by starting this program again with --sender, then
// gathers one result line from each through a pipe. The table and the line tables are made first,
// before the stations begin to upload.
Json senders(bool quick, const char* self) {
  testing::PostgresServer server;
  if (!server.running()) return Json{{"error", server.notes()}};
  const int stations = quick ? 4 : 50;
  const int seconds = quick ? 3 : 60;
  server.sql("CREATE DATABASE senders");
  {
    auto central = records::CentralDatabase::connect(server.connection("senders"), {}, 60);
    if (!central) return Json{{"error", central.error()}};
    (void)(*central)->ensure_table();
    (void)records::ensure_line_tables((*central)->connection());
  }
  struct Child {
    pid_t pid;
    int out;
  };
  std::vector<Child> children;
  const std::string connection = server.connection("senders");
  for (int i = 0; i < stations; ++i) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return Json{{"error", "pipe failed"}};
    // These strings are made before the fork, so the child only redirects its output and calls
    // exec, without allocating memory in between.
    const std::string station = "st" + std::to_string(i);
    const std::string secs = std::to_string(seconds);
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(pipe_ends[1], 1);
      close(pipe_ends[0]);
      execl(self, self, "--sender", station.c_str(), secs.c_str(), connection.c_str(), static_cast<char*>(nullptr));
      // Reached only if exec fails. _exit skips the destructors and exit handlers, which belong to
      // the parent, the server's among them.
      _exit(127);
    }
    // The read loop below ends only when no process holds the write end any more. Closing it
    // before the next fork also keeps later stations from inheriting it.
    close(pipe_ends[1]);
    children.push_back({pid, pipe_ends[0]});
  }
  long long longest = 0;
  int drained = 0;
  // The stations are read in order though they run side by side. Each prints one short line, which
  // fits in its pipe, so none is held up waiting for its turn.
  for (const Child& child : children) {
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(child.out, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    close(child.out);
    int status = 0;
    waitpid(child.pid, &status, 0);
    long long most = 0;
    int done = 0;
    // A station that failed before printing leaves no two numbers to read, so it is missing from
    // the drained count.
    if (std::sscanf(text.c_str(), "%lld %d", &most, &done) == 2) {
      longest = std::max(longest, most);
      drained += done;
    }
  }
  // 50 stations for 60 s make 24,000 records, the quick run 96. Rows above distinct would mean
  // duplicates, and distinct below this number records that did not arrive.
  const long long expected = static_cast<long long>(stations) * seconds * 8;
  return Json{
      {"stations", stations},
      {"seconds", seconds},
      {"expected", expected},
      {"rows", std::stoll("0" + server.sql("SELECT count(*) FROM burn_records", "senders"))},
      {"distinct", std::stoll("0" + server.sql("SELECT count(DISTINCT record_id) FROM burn_records", "senders"))},
      {"drained", drained},
      {"longest_queue", longest},
      {"heartbeats", std::stoll("0" + server.sql("SELECT count(*) FROM station_heartbeat", "senders"))}};
}

}  // namespace

int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape): a fault ends the run
  // Checked first, so that a station's process runs its part and leaves without starting the
  // benchmark again.
  if (argc == 5 && std::string(argv[1]) == "--sender") return sender_station(argv[2], std::stoi(argv[3]), argv[4]);
  const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
  Json out{{"quick", quick}};
  // On Linux this path leads to the running program itself, however it was called and whatever the
  // working directory is.
  out["senders"] = senders(quick, "/proc/self/exe");
  out["strip"] = strip(quick);
  out["line"] = line(quick);
  std::printf("%s\n", out.dump().c_str());
  return 0;
}
