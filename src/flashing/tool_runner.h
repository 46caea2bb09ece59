#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bridge/command.h"
#include "bridge/json.h"

namespace quarn {

class RunJournal;
class WorkerPool;

namespace platform {
class ChildProcess;
}

// Starts the flashing tool and relays every line it prints as `burn_logs` events; the
// run answers only after the tool has ended and its exit-code line has been sent.
class ToolRunner {
 public:
  struct Options {
    // The tool's path, or nothing when it cannot be formed.
    std::function<std::optional<std::filesystem::path>()> tool_path;
    std::chrono::milliseconds start_delay{1000};
    // How long the run waits for the tool's streams once the tool itself has ended (a
    // process it started may hold them open); then it reads what they hold and ends.
    std::chrono::milliseconds streams_after_exit{2000};
    std::FILE* diagnostics = stdout;  // "Received args: ...", "Terminated with status: ..."
    std::FILE* relay = stderr;        // every relayed line, unchanged
  };

  ToolRunner();
  explicit ToolRunner(Options options);
  ~ToolRunner();
  ToolRunner(const ToolRunner&) = delete;
  ToolRunner& operator=(const ToolRunner&) = delete;

  // Waits `start_delay` on a timer of `pool` (no worker held), then starts the tool with
  // `args` and relays on a worker until the tool has ended; `reply` is called once. With a
  // journal, the run's records are opened first (`run`: the run's context, or null) and a
  // journal that cannot open them refuses the run.
  void run(std::vector<std::string> args, Json run, std::shared_ptr<Emitter> emitter, WorkerPool& pool, Reply reply);
  void run(std::vector<std::string> args, std::shared_ptr<Emitter> emitter, WorkerPool& pool, Reply reply) {
    this->run(std::move(args), Json(), std::move(emitter), pool, std::move(reply));
  }

  // Every later run is journaled in `journal` (which outlives the runner), or none when null.
  void set_journal(RunJournal* journal) { journal_ = journal; }

  // Whether the running-tool slot holds a tool now.
  bool holds_tool() const;

 private:
  struct Slot;
  void run_now(const std::vector<std::string>& args, const Json& run, std::int64_t asked_at_ms,
               const std::shared_ptr<Emitter>& emitter, const Reply& reply);

  Options options_;
  RunJournal* journal_ = nullptr;
  std::shared_ptr<Slot> slot_;
};

// The tool beside the running executable, or nothing when that cannot be determined.
std::optional<std::filesystem::path> tool_beside_executable();

// ["a", "b\"c"]: the argument list as the diagnostic line shows it.
std::string debug_list(const std::vector<std::string>& items);

}  // namespace quarn
