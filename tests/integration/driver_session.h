#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bridge/json.h"
#include "support/test_files.h"
#include "platform/process.h"

namespace quarn::testing {

// Single quotes for sh.
inline std::string sh_quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Requests sent together after a pause.
struct Step {
  double pause_seconds = 0;
  std::vector<Json> requests;
};

struct DriverOutput {
  std::optional<int> exit_code;
  std::vector<Json> lines;           // answers and events, in printed order
  std::vector<std::string> console;  // the backend's own lines on standard output
  std::string errors;                // standard error: the relayed tool lines

  std::vector<std::string> events() const {
    std::vector<std::string> payloads;
    for (const Json& line : lines) {
      if (line.contains("event")) payloads.push_back(line["payload"].get<std::string>());
    }
    return payloads;
  }
  // Position of the answer to `id` among `lines`, or -1.
  int answer_index(int id) const {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].contains("id") && lines[i]["id"] == id) return static_cast<int>(i);
    }
    return -1;
  }
  Json answer(int id) const {
    int i = answer_index(id);
    return i < 0 ? Json() : lines[static_cast<std::size_t>(i)];
  }
  // Position of the first event whose payload equals `text`, or -1.
  int event_index(const std::string& text) const {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].contains("event") && lines[i]["payload"] == text) return static_cast<int>(i);
    }
    return -1;
  }
};

// An installed layout: the bridge driver and, unless left out, the simulated tool beside it.
class Stage {
 public:
  explicit Stage(bool with_tool = true) {
    std::filesystem::copy_file(QUARN_BRIDGE_DRIVER, dir_.path() / "bridge-driver");
    if (with_tool) std::filesystem::copy_file(QUARN_SIMULATOR, dir_.path() / "quarn");
  }
  const std::filesystem::path& path() const { return dir_.path(); }

  // Runs the driver from `working_dir` (a shell fragment may prepare it first), feeding
  // the steps on its standard input, with extra environment assignments.
  DriverOutput run(const std::vector<Step>& steps, const std::vector<std::string>& environment = {},
                   const std::string& working_dir_setup = "") const {
    std::string feed;
    int n = 0;
    for (const Step& step : steps) {
      std::string body;
      for (const Json& request : step.requests) body += request.dump() + "\n";
      std::filesystem::path file = dir_.path() / ("step" + std::to_string(n++) + ".jsonl");
      write_file(file, body);
      if (step.pause_seconds > 0) feed += "sleep " + std::to_string(step.pause_seconds) + "; ";
      feed += "cat " + sh_quote(file.string()) + "; ";
    }
    std::string env;
    for (const std::string& assignment : environment) env += sh_quote(assignment) + " ";
    std::string errors_file = (dir_.path() / "driver.err").string();
    std::string script = "cd " + sh_quote(dir_.path().string()) + " && " + working_dir_setup + " { " + feed +
                         "} | exec env " + env + sh_quote((dir_.path() / "bridge-driver").string()) + " 2>" +
                         sh_quote(errors_file);
    platform::CompletedProcess done = platform::run_to_completion("sh", {"-c", script});
    DriverOutput output;
    output.exit_code = done.exit_code;
    output.errors = read_file(errors_file) + done.standard_error;
    std::size_t start = 0;
    const std::string& out = done.standard_output;
    while (start < out.size()) {
      std::size_t end = out.find('\n', start);
      if (end == std::string::npos) end = out.size();
      std::string line = out.substr(start, end - start);
      start = end + 1;
      Json parsed = Json::parse(line, nullptr, false);
      if (!line.empty() && line[0] == '{' && !parsed.is_discarded()) {
        output.lines.push_back(parsed);
      } else {
        output.console.push_back(line);
      }
    }
    return output;
  }

 private:
  TempDir dir_;
};

inline Json request(int id, const std::string& cmd, Json args = Json::object()) {
  return Json{{"id", id}, {"cmd", cmd}, {"args", std::move(args)}};
}

}  // namespace quarn::testing
