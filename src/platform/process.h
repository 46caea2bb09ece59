#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/result.h"

namespace quarn::platform {

// What one PipeReader::read() brought: `size` bytes (> 0), or none because the stream
// has ended or because reading was stopped (ChildProcess::stop_reading) and the bytes that
// the pipe held at that moment have been read.
struct PipeRead {
  enum class Kind { Bytes, Ended, Stopped };
  Kind kind = Kind::Ended;
  std::size_t size = 0;

  static PipeRead bytes(std::size_t size) { return {Kind::Bytes, size}; }
  static PipeRead ended() { return {Kind::Ended, 0}; }
  static PipeRead stopped() { return {Kind::Stopped, 0}; }
  bool operator==(const PipeRead&) const = default;
};

// One end of a pipe from a child: blocking reads until end of stream.
class PipeReader {
 public:
  virtual ~PipeReader() = default;
  // Up to `size` bytes into `buffer`; a failure holds the system's text.
  virtual Result<PipeRead> read(char* buffer, std::size_t size) = 0;
};

// A started child process with piped standard input, output and error, no console
// window, and the application's working directory and environment. Destroying it closes
// the standard-input pipe and the handles; it never ends the process.
//
// The child and whatever it starts end when the application dies, however it dies: on
// Linux a guard process named "quarn-guard" starts the child in a process group of its
// own and ends that group once the application is gone; on Windows the child runs in a
// job object that is ended when the application's last handle to it closes. Once the
// child itself has ended, what it started runs on unguarded.
class ChildProcess {
 public:
  virtual ~ChildProcess() = default;
  virtual PipeReader& standard_output() = 0;
  virtual PipeReader& standard_error() = 0;
  // Closes the pipe that feeds the child's standard input (the child then reads end of
  // stream); the process and its output pipes are not touched.
  virtual void close_standard_input() = 0;
  // Makes both output readers stop waiting for more: each still reads what its pipe
  // holds now (and sees a real end of stream), then answers PipeRead::stopped(). For a
  // pipe that a process started by the child holds open after the child has ended.
  // Callable from any thread, also while a read is blocked.
  virtual void stop_reading() = 0;
  // Blocks until the process has ended. The exit code, or nothing when the process was
  // ended by a signal; a failure holds the system's text when waiting failed.
  virtual Result<std::optional<int>> wait() = 0;
};

// Starts `program` with `args` (one element per argument, no shell). A failure holds the
// system's description when it cannot be started. Every child started here is remembered
// until it has been waited for, so end_all_children() can end it.
Result<std::unique_ptr<ChildProcess>> start_child(const std::filesystem::path& program,
                                                  const std::vector<std::string>& args);

// Ends every child started by start_child() that is still running (application exit).
void end_all_children();

struct CompletedProcess {
  std::optional<int> exit_code;  // nothing when the process was ended by a signal
  std::string standard_output;   // raw bytes
  std::string standard_error;    // raw bytes
};

// Runs a program to its end, collecting both streams (no console window). A bare
// program name is looked up on PATH. Standard input is inherited. A failure holds the
// system's text when the program could not be started or waited for.
Result<CompletedProcess> run_to_completion(const std::string& program, const std::vector<std::string>& args);

// Starts a program without waiting and releases every handle to it at once. With
// `new_console` the program gets a console window of its own (Windows) and its streams
// are not redirected. A failure holds the system's description.
Status start_detached(const std::string& program, const std::vector<std::string>& args, bool new_console);

}  // namespace quarn::platform
