// A simulated flashing tool for demos and tests. It takes the real tool's flags, checks
// them, and prints what the real tool prints while boards are written: progress lines
// rewritten in place, level-tagged lines and one result line per board. It touches no
// hardware. The scenario comes from its own environment:
//   QUARN_SIM_STEP_MS  pause between progress steps in milliseconds (default 60)
//   QUARN_SIM_FAIL     comma-separated board numbers that fail
//   QUARN_SIM_HANG     when set and not empty: stop printing after the first step and wait
//   QUARN_SIM_GARBAGE  when set and not empty: print one line that is not valid UTF-8
// Exit codes: 0 every board succeeded, 1 a board failed, 2 bad arguments.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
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
  std::string uid;
};

std::string uid_of(int board) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", (0x0a1b + board * 0x1111) & 0xffff);
  return text;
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

  std::set<int> failing;
  for (const std::string& item : split(env("QUARN_SIM_FAIL"), ',')) {
    if (!item.empty()) failing.insert(std::atoi(item.c_str()));
  }
  int step_ms = 60;
  if (std::string text = env("QUARN_SIM_STEP_MS"); !text.empty()) step_ms = std::atoi(text.c_str());
  const bool hang = !env("QUARN_SIM_HANG").empty();
  const std::string storage = values.count("--storage_type") != 0 ? values["--storage_type"] : "emmc";
  const std::string link = values.count("-l") != 0 ? values["-l"] : "usb";

  line("[INFO] product " + (values.count("-p") ? values["-p"] : std::string("unknown")) + ", link " + link +
       ", storage " + storage + ", " + std::to_string(batch) + " board(s)");
  if (!env("QUARN_SIM_GARBAGE").empty()) line("[INFO] raw bytes from board: \xff\xfe\xc3\x28");
  if (switches.count("--erase_scrub") != 0) line("[WARNING] full erase requested: this takes a while");

  std::vector<Board> boards;
  for (int n = 1; n <= batch; ++n) {
    Board board;
    board.number = n;
    board.step = 1 + n % 3;  // boards run at different speeds: 3 to 6 s at the default pace
    board.fails = failing.count(n) != 0;
    board.uid = uid_of(n);
    boards.push_back(board);
    line("[INFO] Board " + std::to_string(n) + ": connected over " + link + ", UID " + board.uid);
  }

  // One tick moves every unfinished board one step, like parallel burn threads.
  bool first_tick = true;
  for (int remaining = batch; remaining > 0;) {
    for (Board& board : boards) {
      if (board.done) continue;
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
