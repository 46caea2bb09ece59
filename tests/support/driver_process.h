#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "bridge/json.h"
#include "support/bridge_driver.h"
#include "support/process_watch.h"
#include "support/test_files.h"

namespace quarn::testing {

// The headless driver with its own copy in a stage folder, the test's tool named `quarn`
// beside it, and its standard input and output on pipes of the test (its standard error,
// the relay copy, goes to a file or nowhere): for tests that talk to the driver while it
// runs, stream a lot through it, or kill it. DriverStage (bridge_driver.h) runs a fed
// script of requests to the end instead.
class DriverProcess {
 public:
  explicit DriverProcess(const std::filesystem::path& stage, const std::string& errors = "/dev/null") {
    std::filesystem::copy_file(QUARN_BRIDGE_DRIVER, stage / "bridge-driver",
                               std::filesystem::copy_options::overwrite_existing);
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    const std::string directory = stage.string();
    pid_ = ::fork();
    if (pid_ == 0) {
      int error_fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::dup2(error_fd, 2);
      if (::chdir(directory.c_str()) != 0) ::_exit(126);
      ::setenv("XDG_DATA_HOME", (directory + "/data").c_str(), 1);  // the runs' records stay in the stage
      ::execl("./bridge-driver", "bridge-driver", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }

  ~DriverProcess() {
    close_input();
    if (output_ >= 0) ::close(output_);
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  DriverProcess(const DriverProcess&) = delete;
  DriverProcess& operator=(const DriverProcess&) = delete;

  pid_t pid() const { return pid_; }

  void send(const Json& request) { send_text(request.dump() + "\n"); }

  // Raw bytes to the driver's input, whole.
  void send_text(const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
      ssize_t n = ::write(input_, text.data() + sent, text.size() - sent);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        std::perror("send");
        return;
      }
      sent += static_cast<std::size_t>(n);
    }
  }

  void close_input() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }

  // The next output line without its LF, or nothing once the output has ended.
  std::optional<std::string> next_line() {
    for (;;) {
      std::size_t end = pending_.find('\n', start_);
      if (end != std::string::npos) {
        std::string line = pending_.substr(start_, end - start_);
        start_ = end + 1;
        return line;
      }
      pending_.erase(0, start_);
      start_ = 0;
      char buffer[1 << 16];
      ssize_t n = ::read(output_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return std::nullopt;
      pending_.append(buffer, static_cast<std::size_t>(n));
      bytes_read_ += static_cast<std::size_t>(n);
    }
  }

  // Every line up to and including the answer to `id` (the answer is the last one).
  std::vector<Json> until_answer(int id) {
    std::vector<Json> lines;
    while (auto line = next_line()) {
      Json parsed = Json::parse(*line, nullptr, false);
      if (parsed.is_discarded()) continue;  // the backend's own console lines
      lines.push_back(parsed);
      if (parsed.contains("id") && parsed["id"] == id) break;
    }
    return lines;
  }

  std::size_t bytes_read() const { return bytes_read_; }

  // The wait status once the driver has ended, with its resource usage.
  int wait(rusage* usage = nullptr) {
    int status = 0;
    rusage ignored{};
    while (::wait4(pid_, &status, 0, usage ? usage : &ignored) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    return status;
  }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int input_ = -1;
  int output_ = -1;
  std::string pending_;
  std::size_t start_ = 0;
  std::size_t bytes_read_ = 0;
};

// The burn_logs payloads among driver lines, in order.
inline std::vector<std::string> payloads(const std::vector<Json>& lines) {
  std::vector<std::string> found;
  for (const Json& line : lines) {
    if (line.value("event", "") == "burn_logs") found.push_back(line["payload"].get<std::string>());
  }
  return found;
}

// A file's content once it has some (a tool writes it), or "" after a generous wait.
inline std::string wait_for_file(const std::filesystem::path& path) {
  std::string text;
  within(std::chrono::seconds(30), [&] {
    text = read_file(path);
    return !text.empty() && text.back() == '\n';
  });
  return text;
}

}  // namespace quarn::testing
