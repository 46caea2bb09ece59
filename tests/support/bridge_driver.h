#pragma once

// The headless bridge driver run as a real process from a temporary installation, fed
// JSON request lines over time, its answers, events and console lines collected.
// POSIX: the feed is a shell pipeline.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bridge/json.h"
#include "platform/process.h"
#include "support/shell_quote.h"
#include "support/test_files.h"

namespace quarn::testing {

inline Json request(const Json& id, const std::string& cmd, Json args = Json::object()) {
  return Json{{"id", id}, {"cmd", cmd}, {"args", std::move(args)}};
}

// Requests sent together, after an optional wait.
struct Step {
  double pause_seconds = 0;
  std::vector<Json> requests;
  // Before the pause: wait (up to 30 s) until this many answers are out, then run `shell`.
  std::size_t after_answers = 0;
  std::string shell;
};

struct DriverRun {
  std::vector<Step> steps;
  std::vector<std::string> environment;  // NAME=value
  bool clean_environment = false;        // only `environment`: nothing inherited
  std::string setup;                     // shell fragment run first, in the stage folder (may cd elsewhere)
};

struct DriverOutput {
  std::optional<int> exit_code;
  std::vector<Json> lines;           // answers and events, in printed order
  std::vector<Json> status_events;   // `records_status` events, in printed order
  std::vector<std::string> console;  // the backend's own lines on standard output
  std::string errors;                // standard error: warnings and the relayed tool lines

  std::string console_text() const {
    std::string text;
    for (const std::string& line : console) text += line + "\n";
    return text;
  }
  std::vector<std::string> events() const {
    std::vector<std::string> payloads;
    for (const Json& line : lines) {
      if (line.contains("event") && line["event"] == "burn_logs") payloads.push_back(line["payload"].get<std::string>());
    }
    return payloads;
  }
  // Position of the answer to `id` among `lines`, or -1.
  int answer_index(const Json& id) const {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].contains("id") && lines[i]["id"] == id) return static_cast<int>(i);
    }
    return -1;
  }
  // The answer line to `id` ({"id", "ok"} or {"id", "error"}), null when there is none.
  Json answer(const Json& id) const {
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

// An installed layout in a temporary folder: app/ holds bridge-driver and, unless left
// out, the simulated tool beside it (where the application looks for the tool and for
// configs/).
class DriverStage {
 public:
  explicit DriverStage(bool with_tool = true) {
    std::filesystem::create_directories(app());
    std::filesystem::copy_file(QUARN_BRIDGE_DRIVER, app() / "bridge-driver");
    if (with_tool) std::filesystem::copy_file(QUARN_SIMULATOR, app() / "quarn");
  }
  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path app() const { return dir_.path() / "app"; }
  std::filesystem::path write(const std::string& relative, const std::string& content) const {
    return dir_.write(relative, content);
  }
  // An executable shell script.
  std::filesystem::path script(const std::string& relative, const std::string& body) const {
    std::filesystem::path file = dir_.path() / relative;
    write_file(file, "#!/bin/sh\n" + body + "\n", true);
    return file;
  }

  DriverOutput run_with(const DriverRun& how) const {
    const std::filesystem::path out_file = dir_.path() / "driver.out";
    const std::filesystem::path err_file = dir_.path() / "driver.err";
    std::string feed;
    int n = 0;
    for (const Step& step : how.steps) {
      if (step.after_answers > 0) {
        feed += "i=0; while c=$(grep -c '^{\"id\":' " + sh_quote(out_file.string()) +
                " 2>/dev/null); [ \"${c:-0}\" -lt " + std::to_string(step.after_answers) +
                " ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done; ";
      }
      if (!step.shell.empty()) feed += step.shell + "; ";
      if (step.pause_seconds > 0) feed += "sleep " + std::to_string(step.pause_seconds) + "; ";
      std::string body;
      for (const Json& r : step.requests) body += r.dump() + "\n";
      const std::filesystem::path file = dir_.path() / ("step" + std::to_string(n++) + ".jsonl");
      write_file(file, body);
      feed += "cat " + sh_quote(file.string()) + "; ";
    }
    std::string env = how.clean_environment ? "env -i " : "env ";
    // Every run's records are kept from its start: in the stage, never in the user's folder.
    env += sh_quote("XDG_DATA_HOME=" + (dir_.path() / "data").string()) + " ";
    for (const std::string& assignment : how.environment) env += sh_quote(assignment) + " ";
    // The driver's streams go to files, so a step can look at the answers so far.
    const std::string script = "cd " + sh_quote(dir_.path().string()) + " && " + how.setup + " { " + feed +
                               "} | exec " + env + sh_quote((app() / "bridge-driver").string()) + " >" +
                               sh_quote(out_file.string()) + " 2>" + sh_quote(err_file.string());
    Result<platform::CompletedProcess> done = platform::run_to_completion("sh", {"-c", script});
    DriverOutput output;
    output.errors = read_file(err_file);
    if (done) {
      output.exit_code = done->exit_code;
      output.errors += done->standard_error;
    } else {
      output.errors += done.error();
    }
    const std::string out = read_file(out_file);
    std::size_t start = 0;
    while (start < out.size()) {
      std::size_t end = out.find('\n', start);
      if (end == std::string::npos) end = out.size();
      std::string line = out.substr(start, end - start);
      start = end + 1;
      Json parsed = Json::parse(line, nullptr, false);
      if (!line.empty() && line[0] == '{' && !parsed.is_discarded()) {
        // The records' status comes whenever the sender's state changes (a run opens the
        // store for its journal): kept apart from the answers and the tool's lines.
        (parsed.value("event", "") == "records_status" ? output.status_events : output.lines).push_back(parsed);
      } else {
        output.console.push_back(line);
      }
    }
    return output;
  }

  // Steps with the stage's inherited environment plus `environment`.
  DriverOutput run(const std::vector<Step>& steps, const std::vector<std::string>& environment = {},
                   const std::string& setup = "") const {
    return run_with(DriverRun{steps, environment, false, setup});
  }

 private:
  TempDir dir_;
};

}  // namespace quarn::testing
