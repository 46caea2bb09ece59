/*
 * Ends the flashing tool by running the platform's kill-by-image-name program to completion and
 * turning its exit code and error output into a result text. stop_tool lower-cases that text and
 * searches it to choose between a success and a failure result, so the wording is part of the
 * control flow. Progress goes out as log events on the way; a null emitter only silences them.
 */
#include "flashing/tool_stop.h"

#include <algorithm>
#include <cctype>

#include "bridge/events.h"
#include "flashing/output_line_reader.h"
#include "platform/process.h"
#include "platform/tool_process.h"

namespace quarn {
namespace {

void emit(Emitter* emitter, const std::string& text) {
  if (emitter == nullptr) return;
  // An exception from the emitter is swallowed, so a log event that cannot be sent does not change
  // the outcome of the stop.
  try {
    emitter->emit(events::kBurnLogs, Json(text));
  } catch (...) {
  }
}

// The program's complaint, line by line; lines that are not UTF-8 (a console code page)
// are left out.
std::string readable_lines(const std::string& bytes) {
  BytesReader source(bytes);
  OutputLineReader reader(source);
  std::string text;
  while (auto item = reader.next()) {
    if (item->kind == OutputItem::Kind::Line) text += item->text;
  }
  return text;
}

}  // namespace

std::string terminate_by_image_name(const std::string& image_name, Emitter* emitter) {
  platform::ProgramCall call = platform::kill_by_image_name_call(image_name);
  Result<platform::CompletedProcess> completed = platform::run_to_completion(call.program, call.args);
  // This branch means no exit code was obtained at all; a non-zero exit code is handled further
  // down.
  if (!completed) return "Error: Failed to execute taskkill - " + completed.error();
  if (completed->exit_code == 0) {
    emit(emitter, "[System] Process terminated via taskkill");
    return "Success: Process terminated via taskkill";
  }
  std::string result = "Error: taskkill command failed";
  if (std::string complaint = readable_lines(completed->standard_error); !complaint.empty()) {
    result += "\n> " + complaint;
  }
  return result;
}

CommandResult stop_tool(Emitter* emitter) {
  std::string result = terminate_by_image_name(platform::tool_image_name(), emitter);
  std::string lower = result;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // "Success: Process terminated via taskkill" matches through its prefix alone, so rewording that
  // prefix would report successful stops as failures.
  if (lower.find("success") != std::string::npos) {
    emit(emitter, "[WARNING][System] quarn.exe terminated successfully");
    return CommandResult::success("quarn.exe was forcefully stopped: " + result);
  }
  emit(emitter, "[ERROR] Failed to terminate quarn.exe: " + result);
  return CommandResult::failure("Failed to stop process: " + result);
}

}  // namespace quarn
