#pragma once

// One application's records service, run journal and tool runner over a folder, joined as
// the application joins them: what the run journal's and the report's suites share.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/records_run_journal.h"
#include "bridge/worker_pool.h"
#include "flashing/tool_runner.h"
#include "records/records_service.h"
#include "support/tool_runs.h"

namespace quarn::testing {

// Three boards on serial ports.
inline const std::vector<std::string> kStationArgs = {"-p", "K2",          "-l", "serial",   "-i",
                                                      "",   "--batch_num", "3",  "--serial", "COM3,COM4,COM5"};

struct Station {
  explicit Station(const std::filesystem::path& dir, const std::filesystem::path& store_file = {},
                   std::chrono::milliseconds start_delay = std::chrono::milliseconds(10))
      : records(
            [dir, store_file] {
              return Result<records::RecordsPlaces>(
                  records::RecordsPlaces{store_file.empty() ? dir / "records.sqlite" : store_file,
                                         dir / "records_settings.json", std::nullopt});
            },
            images, nullptr),
        journal(records),
        runner(options(dir, start_delay)) {
    runner.set_journal(&journal);
  }
  ~Station() { pool.wait_idle(); }
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  static ToolRunner::Options options(const std::filesystem::path& dir, std::chrono::milliseconds start_delay) {
    ToolRunner::Options o;
    o.tool_path = [dir] { return std::optional(dir / "quarn"); };
    o.start_delay = start_delay;
    o.diagnostics = nullptr;
    o.relay = nullptr;
    return o;
  }

  // Starts the tool; the run goes on on the station's pool.
  void start(const Json& run_context, Recorder& recorder, const std::vector<std::string>& args = kStationArgs) {
    runner.run(args, run_context, std::shared_ptr<Emitter>(&recorder, [](Emitter*) {}), pool, recorder.reply());
  }

  // Runs the tool to its end.
  CommandResult run(const Json& run_context, Recorder& recorder, const std::vector<std::string>& args = kStationArgs) {
    start(run_context, recorder, args);
    EXPECT_TRUE(recorder.wait_answer());
    return recorder.answers().at(0);
  }

  std::vector<Json> run_records(const std::string& run_id) {
    auto store = records.store();
    EXPECT_TRUE(store.ok()) << store.error();
    auto found = (*store)->run_records(run_id);
    EXPECT_TRUE(found.ok()) << found.error();
    return *found;
  }

  records::ImageIdentities images;
  records::RecordsService records;
  RecordsRunJournal journal;
  ToolRunner runner;
  WorkerPool pool{2};
};

}  // namespace quarn::testing
