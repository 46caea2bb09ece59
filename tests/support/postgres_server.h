#pragma once
// A real PostgreSQL server for one test: initdb into a temporary folder, loopback on a
// free port, trust for the local user "quarn", stopped (and removed) at the end. Debian's
// binaries in /usr/lib/postgresql/15/bin. As root the server runs as "nobody" (PostgreSQL
// refuses root). POSIX only.
#include <filesystem>
#include <random>
#include <string>

#include "platform/process.h"
#include "support/shell_quote.h"
#include "support/test_files.h"

namespace quarn::testing {

class PostgresServer {
 public:
  PostgresServer() : dir_("postgres") {
    std::random_device random;
    data_ = dir_.path() / "data";
    const std::string setup = "chmod 755 " + sh_quote(dir_.path().string()) + " && mkdir -p " +
                              sh_quote(data_.string()) + " && { [ \"$(id -u)\" != 0 ] || chown nobody " +
                              sh_quote(data_.string()) + "; }";
    run_or_note(setup);
    run_or_note(as_server_user(bin("initdb") + " -A trust -U quarn -E UTF8 --no-sync -D " + sh_quote(data_.string())));
    for (int attempt = 0; attempt < 20 && !running_; ++attempt) {
      port_ = 20000 + static_cast<int>(random() % 30000);
      running_ = start();
    }
  }
  ~PostgresServer() { stop(); }
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  bool running() const { return running_; }
  int port() const { return port_; }
  const std::string& notes() const { return notes_; }

  // Starts the server again on the same port (after `stop`).
  bool start() {
    running_ = run_or_note(
        as_server_user(bin("pg_ctl") + " -w -t 60 -s -D " + sh_quote(data_.string()) + " -l " +
                       sh_quote((data_ / "log").string()) + " -o " +
                       sh_quote("-p " + std::to_string(port_) + " -c listen_addresses=127.0.0.1 -c fsync=off " +
                                "-c unix_socket_directories=" + data_.string()) +
                       " start"));
    return running_;
  }
  void stop() {
    if (!running_) return;
    run_or_note(as_server_user(bin("pg_ctl") + " -w -s -m fast -D " + sh_quote(data_.string()) + " stop"));
    running_ = false;
  }

  // The ODBC connection string for `database` through the Unicode driver.
  std::string connection(const std::string& database = "postgres") const {
    return "Driver=" + driver_file() + ";Server=127.0.0.1;Port=" + std::to_string(port_) + ";Database=" + database +
           ";Uid=quarn;";
  }
  static std::string driver_file() { return "/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so"; }

  // Runs SQL through psql and answers its unaligned output ("" on failure, noted).
  std::string sql(const std::string& statement, const std::string& database = "postgres") {
    Result<platform::CompletedProcess> done = platform::run_to_completion(
        "sh", {"-c", "/usr/lib/postgresql/15/bin/psql -X -q -A -t -h 127.0.0.1 -p " + std::to_string(port_) +
                         " -U quarn -d " + sh_quote(database) + " -c " + sh_quote(statement)});
    if (!done || done->exit_code != 0) {
      notes_ += "psql failed: " + (done ? done->standard_error : done.error()) + "\n";
      return "";
    }
    std::string out = done->standard_output;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }
  // The command line of psql for this server, for shell steps.
  std::string psql_command(const std::string& database) const {
    return "/usr/lib/postgresql/15/bin/psql -X -q -A -t -h 127.0.0.1 -p " + std::to_string(port_) + " -U quarn -d " +
           database;
  }

 private:
  static std::string bin(const std::string& name) { return "/usr/lib/postgresql/15/bin/" + name; }
  static std::string as_server_user(const std::string& command) {
    return "if [ \"$(id -u)\" = 0 ]; then cd / && runuser -u nobody -- sh -c " + sh_quote(command) + "; else " +
           command + "; fi";
  }
  bool run_or_note(const std::string& script) {
    Result<platform::CompletedProcess> done = platform::run_to_completion("sh", {"-c", script});
    if (done && done->exit_code == 0) return true;
    notes_ += script + "\n" + (done ? done->standard_output + done->standard_error : done.error()) + "\n";
    return false;
  }

  TempDir dir_;
  std::filesystem::path data_;
  int port_ = 0;
  bool running_ = false;
  std::string notes_;
};

}  // namespace quarn::testing
