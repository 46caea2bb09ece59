// A run whose page sent no boards' numbers keeps the rows of the boards it retries, told by
// their ports or addresses; anything that is not a retry's restriction gets no rows.
#include "records/retried_rows.h"

#include <gtest/gtest.h>

namespace quarn::records {
namespace {

using Args = std::vector<std::string>;
using Rows = std::vector<std::int64_t>;

// The comma lists run in parallel: entry n of --serial and of --baudrate both belong to board n.
// COM5 alone has another baud rate, so a mix-up of entries shows.
const Args kSerialRun = {"-p",          "K2",
                         "-l",          "serial",
                         "-i",          "/img",
                         "--batch_num", "4",
                         "--serial",    "COM3,COM4,COM5,COM6",
                         "--baudrate",  "115200,115200,921600,115200"};
// The host address is the same for all three boards, so --board_ip is what tells them apart.
const Args kNetworkRun = {"-p",          "K2",
                          "-l",          "ethernet",
                          "--batch_num", "3",
                          "--host_ip",   "10.0.0.1,10.0.0.1,10.0.0.1",
                          "--board_ip",  "10.0.0.11,10.0.0.12,10.0.0.13"};
// No list names the boards here, so a smaller --batch_num does not say which of the three are
// meant.
const Args kUsbRun = {"-p", "K2", "-l", "usb", "--batch_num", "3"};

// Each case gives a run's arguments beside those of an earlier run. Rows come back when the new
// arguments are the earlier ones narrowed to some of its boards, in the same order, with
// everything else equal.
TEST(RetriedRows, TellsTheRetriedBoardsByTheirPortsOrAddresses) {
  struct Case {
    const char* name;
    Args args;
    Args earlier_args;
    // Parallel to the boards of earlier_args: the first entry is the row of its first board. The
    // count must match that run's --batch_num.
    Rows earlier_rows;
    // nullopt means a new run, which gets no rows from the earlier one.
    std::optional<Rows> rows;
  };
  // COM4 and COM6 are entries 2 and 4 of the full run, whose rows are 1 to 4, so the retry gets 2
  // and 4. In the retry of that retry COM6 is entry 2 of the earlier list, and entry 2 of its rows
  // {2, 4} is 4: the result is looked up in the earlier rows and is not the position itself. In
  // the per-board case COM4 ran at 115200 before, so 921600 makes it a new run.
  const std::vector<Case> cases = {
      {"boards 2 and 4 of a full run",
       {"-p", "K2", "-l", "serial", "-i", "/img", "--batch_num", "2", "--serial", "COM4,COM6", "--baudrate",
        "115200,115200"},
       kSerialRun,
       {1, 2, 3, 4},
       Rows{2, 4}},
      {"a retry of a retry keeps the first run's rows",
       {"-p", "K2", "-l", "serial", "-i", "/img", "--batch_num", "1", "--serial", "COM6", "--baudrate", "115200"},
       {"-p", "K2", "-l", "serial", "-i", "/img", "--batch_num", "2", "--serial", "COM4,COM6", "--baudrate",
        "115200,115200"},
       {2, 4},
       Rows{4}},
      {"boards told by their addresses",
       {"-p", "K2", "-l", "ethernet", "--batch_num", "1", "--host_ip", "10.0.0.1", "--board_ip", "10.0.0.13"},
       kNetworkRun,
       {1, 2, 3},
       Rows{3}},
      {"the first boards: the rows a new run would get too",
       {"-p", "K2", "-l", "serial", "-i", "/img", "--batch_num", "2", "--serial", "COM3,COM4", "--baudrate",
        "115200,115200"},
       kSerialRun,
       {1, 2, 3, 4},
       Rows{1, 2}},
      {"another flag differs: a new run",
       {"-p", "K2", "-l", "serial", "-i", "/other", "--batch_num", "2", "--serial", "COM4,COM6", "--baudrate",
        "115200,115200"},
       kSerialRun,
       {1, 2, 3, 4},
       std::nullopt},
      {"a per-board entry that is not the board's: a new run",
       {"-p", "K2", "-l", "serial", "-i", "/img", "--batch_num", "2", "--serial", "COM4,COM6", "--baudrate",
        "921600,115200"},
       kSerialRun,
       {1, 2, 3, 4},
       std::nullopt},
      {"a port the earlier run did not have",
       {"-p", "K2", "-l", "serial", "-i", "/img", "--batch_num", "1", "--serial", "COM9", "--baudrate", "115200"},
       kSerialRun,
       {1, 2, 3, 4},
       std::nullopt},
      {"boards out of their order are no restriction",
       {"-p", "K2", "-l", "serial", "-i", "/img", "--batch_num", "2", "--serial", "COM6,COM4", "--baudrate",
        "115200,115200"},
       kSerialRun,
       {1, 2, 3, 4},
       std::nullopt},
      {"a port named twice cannot tell its boards apart",
       {"-p", "K2", "-l", "serial", "--batch_num", "1", "--serial", "COM3"},
       {"-p", "K2", "-l", "serial", "--batch_num", "2", "--serial", "COM3,COM3"},
       {1, 2},
       std::nullopt},
      {"USB links name no board", {"-p", "K2", "-l", "usb", "--batch_num", "1"}, kUsbRun, {1, 2, 3}, std::nullopt},
      {"more boards than the earlier run",
       {"-p", "K2", "-l", "serial", "--batch_num", "3", "--serial", "COM3,COM4,COM5"},
       {"-p", "K2", "-l", "serial", "--batch_num", "2", "--serial", "COM3,COM4"},
       {1, 2},
       std::nullopt},
      {"an earlier run whose rows do not match its count",
       {"-p", "K2", "-l", "serial", "--batch_num", "1", "--serial", "COM4"},
       {"-p", "K2", "-l", "serial", "--batch_num", "2", "--serial", "COM3,COM4"},
       {1},
       std::nullopt},
      {"no --batch_num", {"-p", "K2", "--serial", "COM4"}, {"-p", "K2", "--serial", "COM3,COM4"}, {1, 2}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Compares the optionals whole, so an empty list of rows would not pass for nullopt, and the
    // order of the rows counts.
    EXPECT_EQ(retried_rows(c.args, c.earlier_args, c.earlier_rows), c.rows);
  }
}

}  // namespace
}  // namespace quarn::records
