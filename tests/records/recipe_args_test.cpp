// A locked station's run held against the recipe's own argument list and its policy: what
// a retry, an operator and a page may change, and what none of them may.
#include "records/recipe_args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/recipe_run_policy.h"

namespace quarn::records {
namespace {

using Args = std::vector<std::string>;

// Three serial boards, a partition choice and the standalone flags a recipe can carry.
const Args kSerialRecipe = {"-V",
                            "info",
                            "-p",
                            "K2",
                            "-l",
                            "serial",
                            "-d",
                            "fastboot",
                            "--storage_type",
                            "emmc",
                            "--security_type",
                            "secure",
                            "-i",
                            "/srv/k2",
                            "--batch_num",
                            "3",
                            "--baudrate",
                            "115200,115200,921600",
                            "--serial",
                            "/dev/ttyUSB0,/dev/ttyUSB1,/dev/ttyUSB2",
                            "--select_part",
                            "boot,rootfs",
                            "--erase_scrub",
                            "--reboot"};
// Two boards over Ethernet: every address list is per board.
const Args kEthernetRecipe = {"-V",
                              "info",
                              "-p",
                              "K2",
                              "-l",
                              "ethernet",
                              "-d",
                              "fastboot",
                              "--storage_type",
                              "emmc",
                              "--security_type",
                              "secure",
                              "-i",
                              "/srv/k2",
                              "--batch_num",
                              "2",
                              "--host_ip",
                              "10.0.0.1,10.0.0.1",
                              "--netmask",
                              "255.255.255.0,255.255.255.0",
                              "--gateway",
                              "10.0.0.254,10.0.0.254",
                              "--board_ip",
                              "10.0.0.11,10.0.0.12"};

// The list with `flag`'s value replaced, or the flag (and its value) removed when `value`
// is null, or appended when absent.
Args with(Args args, const std::string& flag, const char* value) {
  // Only the first occurrence of the flag is changed. The list is taken by value, so the shared
  // recipe constants stay as they are for the next case.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != flag) continue;
    // A following entry that starts with "-" is the next flag, not a value. So --select_part is
    // followed by its value "boot,rootfs", while --erase_scrub, followed by --reboot, has none.
    const bool has_value = i + 1 < args.size() && !args[i + 1].starts_with("-");
    if (value == nullptr) {
      // Removes two entries for a flag with a value and one for a standalone flag, so the rest of
      // the list stays well formed.
      args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i + (has_value ? 2 : 1)));
    } else {
      // Meant for flags that have a value in the list, since the entry after the flag is
      // overwritten as it stands.
      args[i + 1] = value;
    }
    return args;
  }
  args.push_back(flag);
  // An empty string adds the flag alone, which is how a case adds a standalone flag such as
  // --boot_check.
  if (value != nullptr && *value != '\0') args.push_back(value);
  return args;
}

Args with(Args args, std::initializer_list<std::pair<const char*, const char*>> changes) {
  // The changes apply from left to right, each to the result of the one before. A retry needs
  // several at once, because the board count and all per-board lists must agree.
  for (const auto& [flag, value] : changes) args = with(std::move(args), flag, value);
  return args;
}

// The run's boards must be found among the recipe's boards in the same order, though some may be
// left out. A retry with ttyUSB0 at 115200 and ttyUSB2 at 921600 matches recipe boards 1 and 3.
// With the first two ports swapped, run board 1 matches recipe board 2, and run board 2 would then
// need recipe board 1, which lies behind that match, so it is refused. A port given twice fails at
// its second use for the same reason.
TEST(RecipeRunArgs, HoldsEveryFlagAndEachBoardToTheRecipe) {
  const struct {
    const char* what;
    // Nearly every case keeps one of the two constant recipes and changes only the run. The last
    // one breaks the recipe instead, and the error then has to name the recipe's arguments and not
    // the run's.
    Args recipe;
    Args run;
    // When true, ports and addresses are left out of the comparison, but everything else still
    // counts. One board at 921600 on COM5 then matches recipe board 3. Three boards at 115200 fail
    // at the third, because the recipe has that rate only for its first two boards, and the
    // message shows just the baud rate.
    bool ports_may_change;
    const char* error;  // "" when the run is allowed
  } cases[] = {
      {"the recipe's own list", kSerialRecipe, kSerialRecipe, false, ""},
      {"another log level", kSerialRecipe, with(kSerialRecipe, "-V", "debug"), false, ""},
      {"no log level", kSerialRecipe, with(kSerialRecipe, "-V", nullptr), false, ""},
      {"a retry of boards 1 and 3", kSerialRecipe,
       with(kSerialRecipe,
            {{"--batch_num", "2"}, {"--baudrate", "115200,921600"}, {"--serial", "/dev/ttyUSB0,/dev/ttyUSB2"}}),
       false, ""},
      {"a retry of board 2 alone", kSerialRecipe,
       with(kSerialRecipe, {{"--batch_num", "1"}, {"--baudrate", "115200"}, {"--serial", "/dev/ttyUSB1"}}), false, ""},
      {"two boards swapped", kSerialRecipe, with(kSerialRecipe, "--serial", "/dev/ttyUSB1,/dev/ttyUSB0,/dev/ttyUSB2"),
       false,
       "board 2 of the run (--baudrate 115200 --serial /dev/ttyUSB0) is not a board of the recipe in the recipe's "
       "order"},
      {"a board's port from one board, its baud rate from another", kSerialRecipe,
       with(kSerialRecipe, {{"--batch_num", "1"}, {"--baudrate", "921600"}, {"--serial", "/dev/ttyUSB0"}}), false,
       "board 1 of the run (--baudrate 921600 --serial /dev/ttyUSB0) is not a board of the recipe"},
      {"a port the recipe does not name", kSerialRecipe,
       with(kSerialRecipe, "--serial", "/dev/ttyUSB0,/dev/ttyUSB1,/dev/ttyACM0"), false,
       "board 3 of the run (--baudrate 921600 --serial /dev/ttyACM0) is not a board of the recipe"},
      {"a board run twice", kSerialRecipe,
       with(kSerialRecipe,
            {{"--batch_num", "2"}, {"--baudrate", "115200,115200"}, {"--serial", "/dev/ttyUSB0,/dev/ttyUSB0"}}),
       false, "board 2 of the run"},
      {"more boards than the recipe", kSerialRecipe,
       with(kSerialRecipe, {{"--batch_num", "4"},
                            {"--baudrate", "115200,115200,921600,9600"},
                            {"--serial", "/dev/ttyUSB0,/dev/ttyUSB1,/dev/ttyUSB2,/dev/ttyUSB3"}}),
       false, "--batch_num is \"4\", the recipe runs 1 to 3 boards"},
      {"no boards", kSerialRecipe, with(kSerialRecipe, "--batch_num", "0"), false, "--batch_num is \"0\""},
      {"a count the lists do not hold", kSerialRecipe, with(kSerialRecipe, "--batch_num", "2"), false,
       "--baudrate holds 3 entries for 2 boards"},
      {"an extra flag", kSerialRecipe, with(kSerialRecipe, "--boot_check", ""), false,
       "--boot_check is not in the recipe"},
      {"an extra flag with a value", kSerialRecipe, with(kSerialRecipe, "--usb_port", "usb3.0"), false,
       "--usb_port is not in the recipe"},
      {"a missing standalone flag", kSerialRecipe, with(kSerialRecipe, "--erase_scrub", nullptr), false,
       "--erase_scrub is missing, the recipe has given"},
      {"a missing partition list", kSerialRecipe, with(kSerialRecipe, "--select_part", nullptr), false,
       "--select_part is missing, the recipe has \"boot,rootfs\""},
      {"a changed partition list", kSerialRecipe, with(kSerialRecipe, "--select_part", "boot"), false,
       "--select_part is \"boot\", the recipe says \"boot,rootfs\""},
      {"another image", kSerialRecipe, with(kSerialRecipe, "-i", "/srv/k2-old"), false,
       "-i is \"/srv/k2-old\", the recipe says \"/srv/k2\""},
      {"a missing per-board list", kSerialRecipe, with(kSerialRecipe, "--baudrate", nullptr), false,
       "--baudrate is missing"},
      {"a flag given twice", kSerialRecipe,
       [] {
         Args a = kSerialRecipe;
         // The repeated flag has the same value as the first one and is refused all the same.
         a.insert(a.end(), {"-p", "K2"});
         return a;
       }(),
       false, "-p is given twice"},
      {"a stray value", kSerialRecipe,
       [] {
         Args a = kSerialRecipe;
         // The list ends with the standalone flag --reboot, so this word cannot be taken as the
         // value of the flag before it.
         a.push_back("boot");
         return a;
       }(),
       false, "\"boot\" is not a flag"},
      {"a value flag at the end without its value", kSerialRecipe,
       [] {
         Args a = kSerialRecipe;
         // This flag is not in the recipe either, but the missing value is what must be reported:
         // a list that cannot be read is refused for its form before it is compared.
         a.push_back("--backup_part");
         return a;
       }(),
       false, "--backup_part has no value"},
      // Port changes allowed: the ports are the station's, the baud rates still the recipe's.
      {"other ports when allowed", kSerialRecipe, with(kSerialRecipe, "--serial", "COM3,COM4,COM5"), true, ""},
      {"other ports when not allowed", kSerialRecipe, with(kSerialRecipe, "--serial", "COM3,COM4,COM5"), false,
       "board 1 of the run"},
      {"a retry with other ports when allowed", kSerialRecipe,
       with(kSerialRecipe, {{"--batch_num", "1"}, {"--baudrate", "921600"}, {"--serial", "COM5"}}), true, ""},
      {"another baud rate when ports may change", kSerialRecipe,
       with(kSerialRecipe, "--baudrate", "115200,115200,115200"), true,
       "board 3 of the run (--baudrate 115200) is not a board of the recipe"},
      {"an extra flag when ports may change", kSerialRecipe, with(kSerialRecipe, "--reboot", nullptr), true,
       "--reboot is missing"},
      {"other addresses when allowed", kEthernetRecipe,
       with(kEthernetRecipe, {{"--host_ip", "192.168.1.2,192.168.1.2"}, {"--board_ip", "192.168.1.20,192.168.1.21"}}),
       true, ""},
      {"a board's address when not allowed", kEthernetRecipe,
       with(kEthernetRecipe, "--board_ip", "10.0.0.11,10.0.0.13"), false,
       "board 2 of the run (--board_ip 10.0.0.13 --gateway 10.0.0.254 --host_ip 10.0.0.1 --netmask 255.255.255.0)"},
      {"a retry of the second Ethernet board", kEthernetRecipe,
       with(kEthernetRecipe, {{"--batch_num", "1"},
                              {"--host_ip", "10.0.0.1"},
                              {"--netmask", "255.255.255.0"},
                              {"--gateway", "10.0.0.254"},
                              {"--board_ip", "10.0.0.12"}}),
       false, ""},
      {"a recipe list that cannot be read", with(kSerialRecipe, "--batch_num", nullptr), kSerialRecipe, false,
       "the recipe's tool arguments: no --batch_num"},
  };
  for (const auto& c : cases) {
    // The recipe goes first and the run second. The check is not symmetric: a run may have fewer
    // boards than the recipe, never more.
    const Status verdict = check_run_args(c.recipe, c.run, c.ports_may_change);
    if (std::string(c.error).empty()) {
      EXPECT_TRUE(verdict) << c.what << ": " << verdict.error();
    } else {
      // A wrongly allowed run ends the whole test here, before its error is read, so the cases
      // after it do not run.
      ASSERT_FALSE(verdict) << c.what;
      // The expected text may be just a part of the message, which lets a case give only the words
      // that tell its reason, such as "board 2 of the run".
      EXPECT_NE(verdict.error().find(c.error), std::string::npos) << c.what << ": " << verdict.error();
    }
  }
}

TEST(RecipeRunArgs, ARecipesListMustBeReadable) {
  // The cases of the test above build on these two lists. If one were unreadable, runs would be
  // refused there because of the recipe and not because of the change under test.
  EXPECT_TRUE(check_recipe_args_form(kSerialRecipe));
  EXPECT_TRUE(check_recipe_args_form(kEthernetRecipe));
  // Here a recipe's list is checked alone, with no run beside it. The board count must be a number
  // from 1 to 8: an empty list, the word "two", 9 as the first value above the range and a very
  // large number all get the same message. The lengths of the per-board lists are held to that
  // count, so three baud rates for two boards are refused.
  const struct {
    Args args;
    // Every case in this table is refused, so there is no empty text for an allowed one.
    const char* error;
  } cases[] = {
      {{}, "no --batch_num of 1 to 8 boards"},
      {with(kSerialRecipe, "--batch_num", "two"), "no --batch_num of 1 to 8 boards"},
      // A station flashes at most eight: a file that says more is no recipe.
      {{"-l", "usb", "--batch_num", "9"}, "no --batch_num of 1 to 8 boards"},
      {{"-l", "usb", "--batch_num", "366666666"}, "no --batch_num of 1 to 8 boards"},
      {with(kSerialRecipe, "--batch_num", "2"), "--baudrate holds 3 entries for 2 boards"},
      {{"-p", "K2", "-p", "K2", "--batch_num", "1"}, "-p is given twice"},
      {{"--batch_num"}, "--batch_num has no value"},
      {{"K2", "--batch_num", "1"}, "\"K2\" is not a flag"},
  };
  for (const auto& c : cases) {
    const Status form = check_recipe_args_form(c.args);
    ASSERT_FALSE(form) << c.error;
    // The whole message is compared here, unlike in the test above, so any change of wording has
    // to be made in this table too.
    EXPECT_EQ(form.error(), c.error);
  }
}

// Each pair is a board number and its serial. The numbers need not start at 1 or be consecutive: a
// retry can pass {3, ""} and {5, "SN5"}.
Json run_context(const std::string& work_order, const std::vector<std::pair<int, std::string>>& boards) {
  // Starting from an explicit array keeps "boards" an empty list, not null, when no pairs are
  // given.
  Json out = {{"work_order", work_order}, {"boards", Json::array()}};
  for (const auto& [board, serial] : boards)
    out["boards"].push_back({{"board", board}, {"serial", serial}, {"rework", false}});
  return out;
}

TEST(RecipeRunPolicy, RefusesARunWithoutWhatTheRecipeRequires) {
  // A policy as constructed requires nothing, so even a run without any context passes.
  const RecipePolicy none;
  RecipePolicy work_order;
  work_order.require_work_order = true;
  RecipePolicy serials;
  serials.scan_serials = true;
  // Starts as a copy of the serial policy, so adding the work order gives one that requires both.
  RecipePolicy both = serials;
  both.require_work_order = true;
  // A value made only of spaces or tabs counts as missing, for the work order and for a serial
  // alike, and a work order that is a number and not text is treated the same way. Where both are
  // required and both are missing, the work order is reported first.
  const struct {
    const char* what;
    RecipePolicy policy;
    // A null Json stands for a run that came with no context at all. That is accepted only where
    // the policy requires nothing.
    Json run;
    // The number of boards the tool runs, given apart from the rows in the context. With one row
    // for board 1 and three boards to run, boards 2 and 3 are reported as having no serial. Where
    // there are enough rows, their own numbers are used: rows 3 and 5 for two boards report board
    // 3, not board 1.
    int boards;
    const char* error;
  } cases[] = {
      {"nothing required, nothing given", none, Json(), 2, ""},
      {"a work order given", work_order, run_context("WO-7", {{1, ""}}), 1, ""},
      {"no work order", work_order, run_context("", {{1, ""}}), 1,
       "the recipe requires a work order and the run has none"},
      {"a blank work order", work_order, run_context("  \t", {{1, ""}}), 1, "requires a work order"},
      {"no run context", work_order, Json(), 1, "requires a work order"},
      {"a work order of the wrong type", work_order, Json{{"work_order", 7}}, 1, "requires a work order"},
      {"every serial", serials, run_context("", {{1, "SN1"}, {2, "SN2"}}), 2, ""},
      {"a retry's rows keep their numbers", serials, run_context("", {{3, ""}, {5, "SN5"}}), 2,
       "the recipe requires a serial for every board, and these have none: board 3"},
      {"two serials missing", serials, run_context("", {{1, ""}, {2, "SN2"}, {3, " "}}), 3,
       "these have none: board 1, board 3"},
      {"fewer boards in the context than the tool runs", serials, run_context("", {{1, "SN1"}}), 3,
       "these have none: board 2, board 3"},
      {"no context at all", serials, Json(), 1, "these have none: board 1"},
      {"both required, the work order missing first", both, run_context("", {{1, ""}}), 1, "requires a work order"},
      {"both given", both, run_context("WO-7", {{1, "SN1"}}), 1, ""},
  };
  for (const auto& c : cases) {
    const Status verdict = check_run_policy(c.policy, c.run, c.boards);
    // An empty expected text means that the run must be accepted, as in the table of argument
    // cases.
    if (std::string(c.error).empty()) {
      EXPECT_TRUE(verdict) << c.what << ": " << verdict.error();
    } else {
      ASSERT_FALSE(verdict) << c.what;
      // A partial match again, so a case can give just the list of boards, such as "board 1, board
      // 3", which also fixes their order.
      EXPECT_NE(verdict.error().find(c.error), std::string::npos) << c.what << ": " << verdict.error();
    }
  }
}

}  // namespace
}  // namespace quarn::records
