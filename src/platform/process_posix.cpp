#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "platform/process_guard_linux.h"

extern char** environ;

namespace quarn::platform {
namespace {

std::string system_text(int error) { return std::strerror(error); }

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// A pipe whose both ends are close-on-exec and above the standard descriptors, so a
// dup2 onto 0, 1 or 2 in the child never meets the same number (that would keep the flag).
Status make_pipe(Fd& read_end, Fd& write_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(system_text(errno));
  for (int& fd : fds) {
    if (fd < 3) {
      int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
      int saved = errno;
      ::close(fd);
      fd = moved;
      if (moved < 0) return fail(system_text(saved));
    }
  }
  read_end = Fd(fds[0]);
  write_end = Fd(fds[1]);
  return {};
}

// Makes a pipe of each pair of ends (read, write), up to the first failure.
Status make_pipes(std::initializer_list<std::pair<Fd&, Fd&>> pipes) {
  for (const auto& [read_end, write_end] : pipes) {
    if (Status made = make_pipe(read_end, write_end); !made) return made;
  }
  return {};
}

// What the registry knows of one child. The pid stays unreaped while the entry is in
// the registry, so end_all_children() can never signal a recycled pid.
struct ChildState {
  pid_t pid = -1;
  // For a guarded child (start_child): the application's end of the guard's lifeline.
  // Closing it makes the guard end the child's process group.
  Fd lifeline;
  std::mutex mutex;
  std::condition_variable reaped_cv;
  bool reaped = false;
  bool reap_failed = false;
  int status = 0;
  std::string error;
};

// Never destroyed: a reaper thread of a child nobody waits for may still take its child out
// while the program exits.
std::mutex& registry_mutex = *new std::mutex;
std::vector<std::shared_ptr<ChildState>>& registry() {
  static auto* live = new std::vector<std::shared_ptr<ChildState>>;
  return *live;
}

bool in_registry(const std::shared_ptr<ChildState>& state) {
  std::lock_guard lock(registry_mutex);
  for (const auto& live : registry()) {
    if (live == state) return true;
  }
  return false;
}

bool take_from_registry(const std::shared_ptr<ChildState>& state) {
  std::lock_guard lock(registry_mutex);
  auto& live = registry();
  for (auto it = live.begin(); it != live.end(); ++it) {
    if (*it == state) {
      live.erase(it);
      return true;
    }
  }
  return false;
}

void record_reaped(ChildState& state, bool ok, int status, std::string error) {
  std::lock_guard lock(state.mutex);
  state.lifeline.reset();  // the guard has ended; its group, if any is left, runs on
  state.reaped = true;
  state.reap_failed = !ok;
  state.status = status;
  state.error = std::move(error);
  state.reaped_cv.notify_all();
}

void reap_now(ChildState& state) {
  int status = 0;
  pid_t result;
  do {
    result = ::waitpid(state.pid, &status, 0);
  } while (result < 0 && errno == EINTR);
  if (result < 0) {
    record_reaped(state, false, 0, system_text(errno));
  } else {
    record_reaped(state, true, status, {});
  }
}

// Waits for the child's end and reaps it, unless end_all_children() has taken it over;
// either way returns once the status is known.
void wait_and_reap(const std::shared_ptr<ChildState>& state) {
  int wait_error = 0;
  if (in_registry(state)) {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(state->pid), &info, WEXITED | WNOWAIT) < 0) {
      if (errno != EINTR) {
        wait_error = errno;
        break;
      }
    }
  }
  if (take_from_registry(state)) {
    if (wait_error != 0) {
      record_reaped(*state, false, 0, system_text(wait_error));
    } else {
      reap_now(*state);
    }
    return;
  }
  std::unique_lock lock(state->mutex);
  state->reaped_cv.wait(lock, [&] { return state->reaped; });
}

std::optional<int> exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return std::nullopt;
}

// Waits for the child's end: its exit code, nothing when a signal ended it, or the
// system's text when waiting failed.
Result<std::optional<int>> wait_for_exit_code(const std::shared_ptr<ChildState>& state) {
  wait_and_reap(state);
  std::lock_guard lock(state->mutex);
  if (state->reap_failed) return fail(state->error);
  return exit_code_of(state->status);
}

class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attributes_);
    // The child starts with default signal handling and an empty mask, whatever the
    // application has set for itself (an ignored SIGPIPE would otherwise be inherited).
    sigset_t all;
    sigset_t none;
    ::sigfillset(&all);
    ::sigemptyset(&none);
    ::posix_spawnattr_setsigdefault(&attributes_, &all);
    ::posix_spawnattr_setsigmask(&attributes_, &none);
    ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  void dup_onto(int fd, int target) { ::posix_spawn_file_actions_adddup2(&actions_, fd, target); }
  void open_onto(int target, const char* path, int flags) {
    ::posix_spawn_file_actions_addopen(&actions_, target, path, flags, 0);
  }

  // 0 and the pid, or the error number.
  int spawn(const std::string& program, const std::vector<std::string>& args, bool search_path, pid_t& pid) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    if (search_path) return ::posix_spawnp(&pid, program.c_str(), &actions_, &attributes_, argv.data(), environ);
    return ::posix_spawn(&pid, program.c_str(), &actions_, &attributes_, argv.data(), environ);
  }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

Result<PipeRead> read_now(int fd, char* buffer, std::size_t size) {
  for (;;) {
    ssize_t n = ::read(fd, buffer, size);
    if (n > 0) return PipeRead::bytes(static_cast<std::size_t>(n));
    if (n == 0) return PipeRead::ended();
    if (errno == EINTR) continue;
    return fail(system_text(errno));
  }
}

// Reads a child's output pipe until its end, or until `stop_fd` (the read end of a pipe
// whose write end closes to stop the readers) reports a hang-up: from then on only the
// bytes that the pipe held at that moment are read.
class StoppableReader final : public PipeReader {
 public:
  StoppableReader(Fd fd, int stop_fd) : fd_(std::move(fd)), stop_fd_(stop_fd) {}

  Result<PipeRead> read(char* buffer, std::size_t size) override {
    if (!stopping_) {
      pollfd watched[2] = {{fd_.get(), POLLIN, 0}, {stop_fd_, POLLIN, 0}};
      while (::poll(watched, 2, -1) < 0) {
        if (errno != EINTR) return fail(system_text(errno));
      }
      if (watched[1].revents == 0) return read_now(fd_.get(), buffer, size);
      stopping_ = true;
      int held = 0;
      left_ = ::ioctl(fd_.get(), FIONREAD, &held) == 0 && held > 0 ? static_cast<std::size_t>(held) : 0;
    }
    if (left_ > 0) {
      Result<PipeRead> got = read_now(fd_.get(), buffer, std::min(size, left_));
      if (got) left_ -= got->size;
      return got;
    }
    // A stream whose writers have all gone has really ended.
    pollfd own = {fd_.get(), POLLIN, 0};
    if (::poll(&own, 1, 0) == 1 && (own.revents & POLLHUP) != 0 && (own.revents & POLLIN) == 0) {
      return PipeRead::ended();
    }
    return PipeRead::stopped();
  }

 private:
  Fd fd_;
  int stop_fd_;
  bool stopping_ = false;
  std::size_t left_ = 0;  // bytes still to read once stopping
};

class PosixChild final : public ChildProcess {
 public:
  PosixChild(std::shared_ptr<ChildState> state, Fd input, Fd output, Fd errors, Fd stop_read, Fd stop_write)
      : state_(std::move(state)),
        input_(std::move(input)),
        stop_read_(std::move(stop_read)),
        stop_write_(std::move(stop_write)),
        output_(std::move(output), stop_read_.get()),
        errors_(std::move(errors), stop_read_.get()) {}

  ~PosixChild() override {
    input_.reset();
    if (!waited_) {
      // Nobody will wait for it: reap it in the background so no zombie is left.
      std::thread([state = state_] { wait_and_reap(state); }).detach();
    }
  }

  PipeReader& standard_output() override { return output_; }
  PipeReader& standard_error() override { return errors_; }
  void close_standard_input() override { input_.reset(); }

  void stop_reading() override {
    std::lock_guard lock(stop_mutex_);
    stop_write_.reset();
  }

  Result<std::optional<int>> wait() override {
    waited_ = true;
    return wait_for_exit_code(state_);
  }

 private:
  std::shared_ptr<ChildState> state_;
  Fd input_;
  std::mutex stop_mutex_;
  Fd stop_read_;
  Fd stop_write_;
  StoppableReader output_;
  StoppableReader errors_;
  bool waited_ = false;
};

struct StartedChild {
  std::shared_ptr<ChildState> state;
  Fd output;
  Fd errors;
};

// Starts a program to run to its end: the application's own standard input, piped output
// and error. The child is in the registry on return.
Result<StartedChild> start_piped(const std::string& program, const std::vector<std::string>& args, bool search_path) {
  Fd out_read, out_write, err_read, err_write;
  if (Status made = make_pipes({{out_read, out_write}, {err_read, err_write}}); !made) return fail(made.error());
  SpawnSetup setup;
  setup.dup_onto(out_write.get(), 1);
  setup.dup_onto(err_write.get(), 2);

  auto state = std::make_shared<ChildState>();
  // Registration and spawn under one lock: end_all_children() sees every child that
  // exists by the time it takes the lock.
  std::lock_guard lock(registry_mutex);
  int result = setup.spawn(program, args, search_path, state->pid);
  if (result != 0) return fail(system_text(result));
  registry().push_back(state);
  return StartedChild{std::move(state), std::move(out_read), std::move(err_read)};
}

}  // namespace

Result<std::unique_ptr<ChildProcess>> start_child(const std::filesystem::path& program,
                                                  const std::vector<std::string>& args) {
  Fd in_read, in_write, out_read, out_write, err_read, err_write, life_read, life_write, stop_read, stop_write;
  if (Status made = make_pipes({{in_read, in_write},
                                {out_read, out_write},
                                {err_read, err_write},
                                {life_read, life_write},
                                {stop_read, stop_write}});
      !made) {
    return fail(made.error());
  }
  const std::string path = program.string();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  GuardedStart start{path.c_str(), argv.data(), in_read.get(), out_write.get(), err_write.get(), life_read.get()};

  auto state = std::make_shared<ChildState>();
  {
    // Registration and start under one lock, as in start_piped.
    std::lock_guard lock(registry_mutex);
    int error_number = 0;
    state->pid = start_guarded(start, error_number);
    if (state->pid < 0) return fail(system_text(error_number));
    state->lifeline = std::move(life_write);
    registry().push_back(state);
  }
  return std::make_unique<PosixChild>(std::move(state), std::move(in_write), std::move(out_read), std::move(err_read),
                                      std::move(stop_read), std::move(stop_write));
}

void end_all_children() {
  std::vector<std::shared_ptr<ChildState>> taken;
  {
    std::lock_guard lock(registry_mutex);
    taken.swap(registry());
    // Still unreaped, so each pid is still ours. A guard ends its child's whole group
    // once its lifeline closes.
    for (const auto& state : taken) {
      std::lock_guard state_lock(state->mutex);
      if (state->lifeline.get() >= 0) {
        state->lifeline.reset();
      } else {
        ::kill(state->pid, SIGKILL);
      }
    }
  }
  for (const auto& state : taken) reap_now(*state);
}

Result<CompletedProcess> run_to_completion(const std::string& program, const std::vector<std::string>& args) {
  Result<StartedChild> piped = start_piped(program, args, program.find('/') == std::string::npos);
  if (!piped) return fail(piped.error());
  StartedChild& started = *piped;
  CompletedProcess completed;

  // Both streams at once, so a child that fills one pipe while we wait on the other
  // cannot stall.
  pollfd fds[2] = {{started.output.get(), POLLIN, 0}, {started.errors.get(), POLLIN, 0}};
  std::string* sinks[2] = {&completed.standard_output, &completed.standard_error};
  int open_streams = 2;
  char buffer[8192];
  while (open_streams > 0) {
    int ready = ::poll(fds, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        fds[i].fd = -1;
        --open_streams;
      }
    }
  }
  started.output.reset();
  started.errors.reset();

  Result<std::optional<int>> exit_code = wait_for_exit_code(started.state);
  if (!exit_code) return fail(exit_code.error());
  completed.exit_code = *exit_code;
  return completed;
}

Status start_detached(const std::string& program, const std::vector<std::string>& args, bool new_console) {
  (void)new_console;  // no consoles to give here
  SpawnSetup setup;
  setup.open_onto(0, "/dev/null", O_RDONLY);
  pid_t pid = -1;
  int result = setup.spawn(program, args, program.find('/') == std::string::npos, pid);
  if (result != 0) return fail(system_text(result));
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

}  // namespace quarn::platform
