/*
 * Keeps the list of interrupted runs as a JSON array in one file, with no copy in memory. The
 * public methods take the mutex and then read the file; add and acknowledge also write back the
 * changed list. load and save don't lock, so they must be called with the mutex held.
 */
#include "records/interrupted_runs.h"

#include <algorithm>
#include <system_error>

#include "text/replace_file.h"
#include "text/strict_json.h"
#include "text/text_file.h"

namespace quarn::records {

std::filesystem::path interrupted_runs_path(const std::filesystem::path& store) {
  return store.parent_path() / "interrupted_runs.json";
}

Result<Json> InterruptedRuns::load() const {
  std::error_code ec;
  // No file means no runs, the state acknowledge leaves behind once the list is empty.
  if (!std::filesystem::exists(file_, ec)) return Json::array();
  auto text = read_utf8_file(file_);
  if (!text) return fail(text.error());
  auto parsed = parse_strict_json(*text);
  // A list that cannot be read starts again: the records themselves still say `interrupted`.
  if (!parsed || !parsed->is_array()) return Json::array();
  return *parsed;
}

Status InterruptedRuns::save(const Json& runs) const { return replace_file(file_, runs.dump(2) + "\n"); }

Status InterruptedRuns::add(const std::vector<Json>& records) {
  if (records.empty()) return {};
  std::lock_guard lock(mutex_);
  auto runs = load();
  if (!runs) return fail(runs.error());
  for (const Json& record : records) {
    const Json run_id = record.value("run_id", Json());
    // Records of one run share an entry, so a run interrupted on three boards is listed once with
    // three boards.
    auto at = std::find_if(runs->begin(), runs->end(), [&](const Json& run) { return run["run_id"] == run_id; });
    if (at == runs->end()) {
      runs->push_back(Json{{"run_id", run_id},
                           {"started_at", record.value("started_at", Json())},
                           {"seen_at", record.value("finished_at", Json())},
                           {"boards", Json::array()}});
      at = runs->end() - 1;
    }
    Json& boards = (*at)["boards"];
    const Json board = record.value("board", Json());
    // Adding the same record twice leaves the list of boards unchanged.
    if (std::find(boards.begin(), boards.end(), board) == boards.end()) boards.push_back(board);
    std::sort(boards.begin(), boards.end());
    const Json seen = record.value("finished_at", Json());
    // Compares the times as text, which gives the later one as long as they share one fixed-width
    // format: "10:05" sorts after "09:50".
    if (seen.is_string() &&
        ((*at)["seen_at"].is_null() || seen.get<std::string>() > (*at)["seen_at"].get<std::string>())) {
      (*at)["seen_at"] = seen;
    }
  }
  return save(*runs);
}

Result<Json> InterruptedRuns::list() const {
  std::lock_guard lock(mutex_);
  return load();
}

Status InterruptedRuns::acknowledge(const std::vector<std::string>& run_ids) {
  std::lock_guard lock(mutex_);
  auto runs = load();
  if (!runs) return fail(runs.error());
  Json kept = Json::array();
  for (const Json& run : *runs) {
    // A run whose id isn't a string can't be named, so it goes just when `run_ids` is empty.
    const bool named = run["run_id"].is_string() &&
                       std::find(run_ids.begin(), run_ids.end(), run["run_id"].get<std::string>()) != run_ids.end();
    if (!run_ids.empty() && !named) kept.push_back(run);
  }
  if (kept.empty()) {
    std::error_code ec;
    std::filesystem::remove(file_, ec);
    return {};
  }
  return save(kept);
}

}  // namespace quarn::records
