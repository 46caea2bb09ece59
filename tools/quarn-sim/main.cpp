// A simulated flashing tool for demos and tests. It takes the real tool's flags, checks
// them, and prints what the real tool prints while boards are written: progress lines
// rewritten in place, level-tagged lines and one result line per board. It touches no
// hardware. The scenario comes from its own environment:
//   QUARN_SIM_STEP_MS  pause between progress steps in milliseconds (default 60)
//   QUARN_SIM_FAIL       comma-separated board numbers that fail
//   QUARN_SIM_FAIL_ONCE  comma-separated board numbers that fail unless they failed before:
//                        a failing board's port (serial link), else its address (Ethernet),
//                        else its number is remembered in quarn-sim-fail-once.txt in the
//                        working directory, and a board found there succeeds, so a retry of
//                        the failed boards (which renumbers them) succeeds
//   QUARN_SIM_STALL      a board number: that board stops printing half-way through its
//                        progress for QUARN_SIM_STALL_S seconds (default 20), then goes on
//   QUARN_SIM_HANG       when set and not empty: stop printing after the first step and wait
//   QUARN_SIM_GARBAGE    when set and not empty: print one line that is not valid UTF-8
// Boards run at different speeds, so each takes its own time. A result line carries the
// board's UID (derived from its port, address or number, so it stays the same in a retry)
// and the storage type.
// Exit codes: 0 every board succeeded, 1 a board failed, 2 bad arguments.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

// Flags that take a value; the rest stand alone.
const std::set<std::string> kValueFlags = {"-V",
                                           "-p",
                                           "-l",
                                           "-d",
                                           "--storage_type",
                                           "--security_type",
                                           "-i",
                                           "--batch_num",
                                           "--baudrate",
                                           "--serial",
                                           "--host_ip",
                                           "--netmask",
                                           "--gateway",
                                           "--board_ip",
                                           "--backup_part",
                                           "--select_part",
                                           "--usb_port"};
const std::set<std::string> kSwitches = {"--fetch_part", "--erase_scrub", "--reboot", "--boot_check"};
// One comma-separated element per board.
const std::vector<std::string> kPerBoardFlags = {"--baudrate", "--serial",  "--host_ip",
                                                 "--netmask",  "--gateway", "--board_ip"};

void print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void line(const std::string& text) { print(text + "\n"); }

[[noreturn]] void usage_error(const std::string& message) {
  line("[ERROR] " + message);
  std::exit(2);
}

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  for (;;) {
    auto end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

std::string clock_now() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

struct Board {
  int number = 0;
  int step = 0;      // percent per tick
  int progress = 0;  // last printed percentage
  bool fails = false;
  bool done = false;
  std::string key;  // what identifies the board on the command line: port, address or number
  std::string uid;
  bool stalls = false;
  std::chrono::steady_clock::time_point stalled_until{};
};

// Percent per tick of board n: every board of a batch of eight takes its own number of
// ticks; boards 1 to 3 keep the pace they always had.
int step_of(int board) {
  static const int steps[] = {2, 3, 1, 4, 5, 6, 7, 8};
  return steps[(board - 1) % 8];
}

// A stable 32-bit FNV-1a hash of the board's key, in hexadecimal.
std::string uid_of(const std::string& key) {
  std::uint32_t hash = 2166136261u;
  for (unsigned char c : key) {
    hash ^= c;
    hash *= 16777619u;
  }
  char text[12];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(hash));
  return text;
}

std::set<int> board_numbers(const std::string& list) {
  std::set<int> numbers;
  for (const std::string& item : split(list, ',')) {
    if (!item.empty()) numbers.insert(std::atoi(item.c_str()));
  }
  return numbers;
}

const char* const kFailOnceFile = "quarn-sim-fail-once.txt";

std::set<std::string> read_failed_once() {
  std::set<std::string> keys;
  std::ifstream in(kFailOnceFile);
  for (std::string key; std::getline(in, key);) keys.insert(key);
  return keys;
}

void remember_failed_once(const std::vector<std::string>& keys) {
  if (keys.empty()) return;
  std::ofstream out(kFailOnceFile, std::ios::app);
  for (const std::string& key : keys) out << key << '\n';
}

void print_result(const Board& board, const std::string& storage) {
  std::string level = board.fails ? "[ERROR] flash.py:91" : "[INFO] flash.py:88";
  line("[Burn thread-" + std::to_string(board.number) + "][" + clock_now() + "] " + level + " Board-" +
       std::to_string(board.number) + " [UID: " + board.uid + "] [Storage: " + storage +
       "] Status: " + (board.fails ? "FAILED" : "SUCCESS"));
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  std::vector<std::string> args(argv + 1, argv + argc);
  line("[INFO] argv: " + nlohmann::json(args).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));

  std::map<std::string, std::string> values;
  std::set<std::string> switches;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    if (kSwitches.count(flag) != 0) {
      switches.insert(flag);
    } else if (kValueFlags.count(flag) != 0) {
      if (i + 1 >= args.size() || kValueFlags.count(args[i + 1]) != 0 || kSwitches.count(args[i + 1]) != 0) {
        usage_error("missing value for flag " + flag);
      }
      values[flag] = args[++i];
    } else {
      usage_error("unknown flag " + flag);
    }
  }

  int batch = 1;
  if (values.count("--batch_num") != 0) {
    const std::string& text = values["--batch_num"];
    if (text.size() != 1 || text[0] < '1' || text[0] > '8') usage_error("--batch_num must be 1 to 8, got " + text);
    batch = text[0] - '0';
  }
  for (const std::string& flag : kPerBoardFlags) {
    if (values.count(flag) == 0) continue;
    std::size_t count = split(values[flag], ',').size();
    if (count != static_cast<std::size_t>(batch)) {
      usage_error(flag + " has " + std::to_string(count) + " values for " + std::to_string(batch) + " boards");
    }
  }
  if (values.count("--usb_port") != 0 && values["--usb_port"] != "usb3.0") {
    usage_error("--usb_port takes only usb3.0, got " + values["--usb_port"]);
  }

  const std::set<int> failing = board_numbers(env("QUARN_SIM_FAIL"));
  const std::set<int> failing_once = board_numbers(env("QUARN_SIM_FAIL_ONCE"));
  const std::set<int> stalling = board_numbers(env("QUARN_SIM_STALL"));
  int stall_s = 20;
  if (std::string text = env("QUARN_SIM_STALL_S"); !text.empty()) stall_s = std::atoi(text.c_str());
  int step_ms = 60;
  if (std::string text = env("QUARN_SIM_STEP_MS"); !text.empty()) step_ms = std::atoi(text.c_str());
  const bool hang = !env("QUARN_SIM_HANG").empty();
  const std::string storage = values.count("--storage_type") != 0 ? values["--storage_type"] : "emmc";
  const std::string link = values.count("-l") != 0 ? values["-l"] : "usb";

  line("[INFO] product " + (values.count("-p") ? values["-p"] : std::string("unknown")) + ", link " + link +
       ", storage " + storage + ", " + std::to_string(batch) + " board(s)");
  if (!env("QUARN_SIM_GARBAGE").empty()) line("[INFO] raw bytes from board: \xff\xfe\xc3\x28");
  if (switches.count("--erase_scrub") != 0) line("[WARNING] full erase requested: this takes a while");

  const std::vector<std::string> ports =
      values.count("--serial") != 0 ? split(values["--serial"], ',') : std::vector<std::string>();
  const std::vector<std::string> addresses =
      values.count("--board_ip") != 0 ? split(values["--board_ip"], ',') : std::vector<std::string>();
  const std::set<std::string> failed_before = failing_once.empty() ? std::set<std::string>() : read_failed_once();
  std::vector<std::string> failed_now;
  std::vector<Board> boards;
  for (int n = 1; n <= batch; ++n) {
    Board board;
    board.number = n;
    board.step = step_of(n);
    board.key = !ports.empty() ? ports[n - 1] : !addresses.empty() ? addresses[n - 1] : std::to_string(n);
    board.fails = failing.count(n) != 0;
    if (failing_once.count(n) != 0 && failed_before.count(board.key) == 0) {
      board.fails = true;
      failed_now.push_back(board.key);
    }
    board.stalls = stalling.count(n) != 0;
    board.uid = uid_of(board.key);
    boards.push_back(board);
    line("[INFO] Board " + std::to_string(n) + ": connected over " + link + ", UID " + board.uid);
  }
  remember_failed_once(failed_now);

  // One tick moves every unfinished board one step, like parallel burn threads.
  bool first_tick = true;
  for (int remaining = batch; remaining > 0;) {
    const auto now = std::chrono::steady_clock::now();
    for (Board& board : boards) {
      if (board.done || now < board.stalled_until) continue;
      const std::string n = std::to_string(board.number);
      board.progress = first_tick ? 1 : std::min(100, board.progress + board.step);
      if (board.fails && board.progress >= 60) {
        print("Board " + n + " burn progress " + std::to_string(board.progress) + "%\n");
        line("[ERROR] Board " + n + ": write failed at partition system (timeout)");
        print_result(board, storage);
        board.done = true;
        --remaining;
        continue;
      }
      if (board.progress == 100) {
        print("Board " + n + " burn progress 100%\n");
        line("[PROGRESS] Board " + n + ": verifying");
        print_result(board, storage);
        board.done = true;
        --remaining;
        continue;
      }
      if (board.progress >= 50 && board.progress - board.step < 50) {
        print("Board " + n + " burn progress " + std::to_string(board.progress) + "%\n");
        line("[PROGRESS] Board " + n + ": boot partitions written");
        if (board.stalls) board.stalled_until = now + std::chrono::seconds(stall_s);
        continue;
      }
      print("Board " + n + " burn progress " + std::to_string(board.progress) + "%\r");
    }
    if (first_tick && hang) {
      line("[WARNING] boards stopped answering");
      for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    first_tick = false;
    if (remaining > 0) std::this_thread::sleep_for(std::chrono::milliseconds(step_ms));
  }

  bool any_failed = false;
  for (const Board& board : boards) any_failed = any_failed || board.fails;
  if (switches.count("--reboot") != 0 && !any_failed) line("[INFO] rebooting boards");
  line(any_failed ? "[ERROR] burn finished with failures" : "[INFO] burn finished");
  return any_failed ? 1 : 0;
}
