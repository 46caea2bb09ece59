#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bridge/json.h"
#include "bridge/result.h"

namespace quarn {

// The end of one board as its result line told it. `board` is the tool's number of the
// board (1-based, the tool's order); times are epoch milliseconds.
struct BoardEnd {
  int board = 0;
  bool success = false;
  std::string uid;
  std::string storage;
  std::int64_t finished_at_ms = 0;
};

// Keeps a run's records from its start, as the runner relays the tool's lines: the
// runner calls it on its relay thread, never with a lock of its own held, and each call
// returns once what it wrote is durable.
class RunJournal {
 public:
  virtual ~RunJournal() = default;
  // Opens one record per board of the run before the tool starts: `args` as the tool gets
  // them, `run` the run's context (an object, or null when the page gave none),
  // `started_at_ms` when the run was asked for (the start of each of its boards, as the
  // progress window counts it). Answers the run's id; a failure refuses the run.
  virtual Result<std::string> open_run(const std::vector<std::string>& args, const Json& run,
                                       std::int64_t started_at_ms) = 0;
  // Closes the boards whose result lines one relayed read held, in one write.
  virtual void close_boards(const std::string& run_id, const std::vector<BoardEnd>& ends) = 0;
  // The tool has ended: boards without a result line become unfinished.
  virtual void close_run(const std::string& run_id, int exit_code) = 0;
};

}  // namespace quarn
