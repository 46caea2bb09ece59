#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarn::platform {

// One end of a pipe from a child: blocking reads until end of stream.
class PipeReader {
 public:
  virtual ~PipeReader() = default;
  // Bytes read (> 0), 0 at end of stream, or -1 with `error` set to the system's text.
  virtual long read(char* buffer, std::size_t size, std::string& error) = 0;
};

// A started child process with piped standard input, output and error, no console
// window, and the application's working directory and environment. Destroying it closes
// the standard-input pipe and the handles; it never ends the process.
class ChildProcess {
 public:
  virtual ~ChildProcess() = default;
  virtual PipeReader& standard_output() = 0;
  virtual PipeReader& standard_error() = 0;
  // Closes the pipe that feeds the child's standard input (the child then reads end of
  // stream); the process and its output pipes are not touched.
  virtual void close_standard_input() = 0;
  // Blocks until the process has ended. The exit code, or nothing when the process was
  // ended by a signal; false with `error` set when waiting failed.
  virtual bool wait(std::optional<int>& exit_code, std::string& error) = 0;
};

// Starts `program` with `args` (one element per argument, no shell). Nullptr with
// `error` set to the system's description when it cannot be started. Every child started
// here is remembered until it has been waited for, so end_all_children() can end it.
std::unique_ptr<ChildProcess> start_child(const std::filesystem::path& program, const std::vector<std::string>& args,
                                          std::string& error);

// Ends every child started by start_child() that is still running (application exit).
void end_all_children();

struct CompletedProcess {
  bool started = false;
  std::string error;  // the system's text when it could not be started or waited for
  std::optional<int> exit_code;
  std::string standard_output;  // raw bytes
  std::string standard_error;   // raw bytes
};

// Runs a program to its end, collecting both streams (no console window). A bare
// program name is looked up on PATH. Standard input is inherited.
CompletedProcess run_to_completion(const std::string& program, const std::vector<std::string>& args);

// Starts a program without waiting and releases every handle to it at once. With
// `new_console` the program gets a console window of its own (Windows) and its streams
// are not redirected. "" on success, otherwise the system's description.
std::string start_detached(const std::string& program, const std::vector<std::string>& args, bool new_console);

}  // namespace quarn::platform
