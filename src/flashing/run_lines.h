#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <vector>

#include "flashing/output_line_reader.h"
#include "flashing/run_journal.h"

namespace quarn {

// Follows the relayed lines of one run for its journal: the result lines, read from each
// line's own bytes (a line that is not UTF-8 is still read, its faulty bytes replaced).
class RunLines {
 public:
  // The result lines among `items` (one relayed read), each board's first; a board's later
  // result lines are ignored, as the record of a board is closed once.
  std::vector<BoardEnd> take(const std::vector<OutputItem>& items);

 private:
  std::map<int, bool> ended_;
};

// Epoch milliseconds now.
std::int64_t epoch_ms_now();

}  // namespace quarn
