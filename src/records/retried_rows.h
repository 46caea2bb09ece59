#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarn::records {

// The rows of a run whose page sent no boards' numbers, when its arguments retry boards of
// an earlier run: `args` are `earlier_args` restricted to some of its boards as the
// interface restricts a retry (each per-board list keeps those boards' entries in board
// order, `--batch_num` becomes their count, every other argument stays). The boards are
// told by their ports (`--serial`), else their addresses (`--board_ip`), each naming one
// board. Answers those boards' rows (`earlier_rows[board - 1]`) in the tool's order; nothing
// when `args` are no such restriction or the boards cannot be told apart (links without
// ports or addresses, an entry named twice).
std::optional<std::vector<std::int64_t>> retried_rows(const std::vector<std::string>& args,
                                                      const std::vector<std::string>& earlier_args,
                                                      const std::vector<std::int64_t>& earlier_rows);

}  // namespace quarn::records
