#include <windows.h>

#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/command_line_quoting.h"
#include "platform/process.h"
#include "platform/wide_text_windows.h"

namespace quarn::platform {
namespace {

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  ~Handle() { reset(); }
  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  void reset() {
    if (handle_ != nullptr) CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

std::string last_error_text() { return system_error_text(GetLastError()); }

// Both ends non-inheritable: the child's end is made inheritable only for the moment of
// its CreateProcessW (see create_process).
Status make_pipe(Handle& read_end, Handle& write_end) {
  HANDLE r = nullptr;
  HANDLE w = nullptr;
  if (!CreatePipe(&r, &w, nullptr, 0)) return fail(last_error_text());
  read_end = Handle(r);
  write_end = Handle(w);
  return {};
}

bool set_kill_on_close(HANDLE job, bool kill) {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = kill ? JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE : 0;
  return SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) != 0;
}

// A started child: its process and, for a child of start_child, the job object that holds
// it and everything it starts. Only the application's death (or end_all_children) ends
// the job; releasing it here lets what is in it run on.
struct LiveChild {
  Handle process;
  Handle job;
  ~LiveChild() { release_job(); }
  void release_job() {
    if (job) set_kill_on_close(job.get(), false);
    job.reset();
  }
};

// Children that may still run, each with a handle of our own, so a handle never names a
// recycled process id. Entries go when waited for, or when found ended at the next start.
std::mutex registry_mutex;
std::vector<std::shared_ptr<LiveChild>>& registry() {
  static std::vector<std::shared_ptr<LiveChild>> live;
  return live;
}

void prune_ended_locked() {
  auto& live = registry();
  std::erase_if(live, [](const std::shared_ptr<LiveChild>& child) {
    return WaitForSingleObject(child->process.get(), 0) == WAIT_OBJECT_0;
  });
}

// A job that ends every process in it when its last handle closes: the application's,
// when it exits or dies. Nothing when the system refuses one.
Handle make_kill_on_close_job() {
  Handle job(CreateJobObjectW(nullptr, nullptr));
  if (job && !set_kill_on_close(job.get(), true)) job.reset();
  return job;
}

// The child has ended: it leaves the registry, and what it started runs on unguarded.
void forget(const std::shared_ptr<LiveChild>& child) {
  std::lock_guard lock(registry_mutex);
  std::erase(registry(), child);
  child->release_job();
}

// One CreateProcessW at a time while a child's pipe ends are inheritable: the ends are
// inheritable duplicates that exist only inside this lock, and the handle list names
// exactly them, so two concurrent starts never leak a pipe end into each other (which
// would keep a pipe open after its own child has ended).
std::mutex inherit_mutex;

struct StdHandles {
  HANDLE input = nullptr;
  HANDLE output = nullptr;
  HANDLE error = nullptr;
};

struct Created {
  Handle process;
  Handle thread;
};

Result<Created> create_process(const wchar_t* application, std::wstring command_line, DWORD flags,
                               const StdHandles* std_handles) {
  STARTUPINFOEXW info{};
  info.StartupInfo.cb = sizeof(STARTUPINFOW);
  PROCESS_INFORMATION process{};

  if (std_handles == nullptr) {
    // No standard handles at all rather than the application's own: a detached program
    // that lives on (explorer) must not hold the application's output pipes open. A new
    // console gives the child streams of its own instead.
    if ((flags & CREATE_NEW_CONSOLE) == 0) info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    if (!CreateProcessW(application, command_line.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr,
                        &info.StartupInfo, &process)) {
      return fail(last_error_text());
    }
  } else {
    std::lock_guard lock(inherit_mutex);
    HANDLE self = GetCurrentProcess();
    HANDLE originals[3] = {std_handles->input, std_handles->output, std_handles->error};
    Handle inheritable[3];
    std::vector<HANDLE> list;
    for (int i = 0; i < 3; ++i) {
      HANDLE copy = nullptr;
      if (originals[i] != nullptr && DuplicateHandle(self, originals[i], self, &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
        inheritable[i] = Handle(copy);
        list.push_back(copy);
      }
    }
    info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    info.StartupInfo.hStdInput = inheritable[0].get();
    info.StartupInfo.hStdOutput = inheritable[1].get();
    info.StartupInfo.hStdError = inheritable[2].get();

    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> storage(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    bool have_list = !list.empty() && InitializeProcThreadAttributeList(attributes, 1, 0, &size) &&
                     UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, list.data(),
                                               list.size() * sizeof(HANDLE), nullptr, nullptr);
    if (have_list) {
      info.lpAttributeList = attributes;
      flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
    BOOL ok = CreateProcessW(application, command_line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                             &info.StartupInfo, &process);
    DWORD code = GetLastError();
    if (have_list) DeleteProcThreadAttributeList(attributes);
    if (!ok) return fail(system_error_text(code));
  }
  return Created{Handle(process.hProcess), Handle(process.hThread)};
}

// The application's own standard input for a child, or nothing when it has none.
HANDLE own_standard_input() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  return input == INVALID_HANDLE_VALUE ? nullptr : input;
}

// Reads a child's output pipe until its end, or until stop(): a read in progress is
// cancelled, and from then on only the bytes that the pipe held at that moment are read.
class HandleReader final : public PipeReader {
 public:
  explicit HandleReader(Handle handle) : handle_(std::move(handle)) {}

  Result<PipeRead> read(char* buffer, std::size_t size) override {
    DWORD wanted = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(size);
    while (!begin_read()) {
      if (!stopping_) {
        stopping_ = true;
        DWORD held = 0;
        left_ = PeekNamedPipe(handle_.get(), nullptr, 0, nullptr, &held, nullptr) ? held : 0;
      }
      if (left_ == 0) {
        // A stream whose writers have all gone has really ended.
        DWORD held = 0;
        if (!PeekNamedPipe(handle_.get(), nullptr, 0, nullptr, &held, nullptr) && GetLastError() == ERROR_BROKEN_PIPE) {
          return PipeRead::ended();
        }
        return PipeRead::stopped();
      }
      DWORD got = 0;
      if (!ReadFile(handle_.get(), buffer, wanted < left_ ? wanted : left_, &got, nullptr)) return ended_or_failed();
      left_ -= got;
      if (got > 0) return PipeRead::bytes(got);
    }
    for (;;) {
      DWORD got = 0;
      BOOL ok = ReadFile(handle_.get(), buffer, wanted, &got, nullptr);
      DWORD code = GetLastError();
      if (ok && got > 0) {
        end_read();
        return PipeRead::bytes(got);
      }
      // A zero-byte write by the child is no end of stream; only a broken pipe is.
      if (ok) continue;
      end_read();
      if (code == ERROR_OPERATION_ABORTED) return read(buffer, size);  // cancelled by stop(): read what is held
      SetLastError(code);
      return ended_or_failed();
    }
  }

  // Wakes a blocked read and makes further reads take only what the pipe holds now.
  void stop() {
    std::unique_lock lock(mutex_);
    stopped_ = true;
    // The cancel may come just before the read has begun: repeat until the reader is out.
    while (reading_) {
      CancelSynchronousIo(reader_thread_.get());
      lock.unlock();
      Sleep(10);
      lock.lock();
    }
  }

 private:
  // Whether to read normally; false once stopped.
  bool begin_read() {
    std::lock_guard lock(mutex_);
    if (stopped_) return false;
    if (reader_id_ != GetCurrentThreadId()) {
      HANDLE self = nullptr;
      DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, 0, FALSE,
                      DUPLICATE_SAME_ACCESS);
      reader_thread_ = Handle(self);
      reader_id_ = GetCurrentThreadId();
    }
    reading_ = true;
    return true;
  }
  void end_read() {
    std::lock_guard lock(mutex_);
    reading_ = false;
  }
  static Result<PipeRead> ended_or_failed() {
    DWORD code = GetLastError();
    if (code == ERROR_BROKEN_PIPE) return PipeRead::ended();
    return fail(system_error_text(code));
  }

  Handle handle_;
  std::mutex mutex_;
  Handle reader_thread_;  // the thread that reads, for cancelling its read
  DWORD reader_id_ = 0;
  bool reading_ = false;
  bool stopped_ = false;
  bool stopping_ = false;  // touched by the reading thread only
  DWORD left_ = 0;
};

class WindowsChild final : public ChildProcess {
 public:
  WindowsChild(std::shared_ptr<LiveChild> child, Handle input, Handle output, Handle errors)
      : child_(std::move(child)), input_(std::move(input)), output_(std::move(output)), errors_(std::move(errors)) {}

  PipeReader& standard_output() override { return output_; }
  PipeReader& standard_error() override { return errors_; }
  void close_standard_input() override { input_.reset(); }
  void stop_reading() override {
    output_.stop();
    errors_.stop();
  }

  Result<std::optional<int>> wait() override {
    HANDLE process = child_->process.get();
    if (WaitForSingleObject(process, INFINITE) != WAIT_OBJECT_0) return fail(last_error_text());
    DWORD code = 0;
    if (!GetExitCodeProcess(process, &code)) return fail(last_error_text());
    forget(child_);
    // NTSTATUS codes of a crash (0xC0000005) read as negative numbers.
    return std::optional<int>(static_cast<int>(code));
  }

 private:
  std::shared_ptr<LiveChild> child_;
  Handle input_;
  HandleReader output_;
  HandleReader errors_;
};

struct PipedChild {
  std::shared_ptr<LiveChild> child;
  Handle input;
  Handle output;
  Handle errors;
};

// Starts a child without a console window, its output and error on pipes and its input
// on a pipe (`pipe_input`) or the application's own. A null `application` lets
// CreateProcessW search for the command line's first word (PATH included). With `in_job`
// the child runs in a job of its own before it runs any code, so everything it starts
// joins that job, which ends with the application.
Result<PipedChild> start_piped(const wchar_t* application, const std::string& program,
                               const std::vector<std::string>& args, bool pipe_input, bool in_job) {
  Handle in_read, in_write, out_read, out_write, err_read, err_write;
  Status made = pipe_input ? make_pipe(in_read, in_write) : Status();
  if (made) made = make_pipe(out_read, out_write);
  if (made) made = make_pipe(err_read, err_write);
  if (!made) return fail(made.error());
  StdHandles handles{pipe_input ? in_read.get() : own_standard_input(), out_write.get(), err_write.get()};
  std::lock_guard lock(registry_mutex);
  prune_ended_locked();
  const DWORD flags = CREATE_NO_WINDOW | (in_job ? CREATE_SUSPENDED : 0);
  Result<Created> process = create_process(application, to_wide(windows_command_line(program, args)), flags, &handles);
  if (!process) return fail(process.error());
  Created& created = *process;
  PipedChild started;
  started.child = std::make_shared<LiveChild>();
  if (in_job) {
    // Where the system refuses a job the child still runs, unguarded.
    Handle job = make_kill_on_close_job();
    if (job && AssignProcessToJobObject(job.get(), created.process.get())) started.child->job = std::move(job);
    ResumeThread(created.thread.get());
  }
  started.child->process = std::move(created.process);
  registry().push_back(started.child);
  started.input = std::move(in_write);
  started.output = std::move(out_read);
  started.errors = std::move(err_read);
  // The child's ends close here with in_read/out_write/err_write, so end of stream comes
  // when the child (and whatever inherited them from it) has ended.
  return started;
}

// Appends what `pipe` brings to `sink` until the stream ends (or reading fails).
void collect(PipeReader& pipe, std::string& sink) {
  char buffer[8192];
  for (;;) {
    Result<PipeRead> got = pipe.read(buffer, sizeof buffer);
    if (!got || got->kind != PipeRead::Kind::Bytes) return;
    sink.append(buffer, got->size);
  }
}

}  // namespace

Result<std::unique_ptr<ChildProcess>> start_child(const std::filesystem::path& program,
                                                  const std::vector<std::string>& args) {
  const std::wstring& application = program.native();
  Result<PipedChild> piped = start_piped(application.c_str(), to_utf8(application), args, true, true);
  if (!piped) return fail(piped.error());
  PipedChild& started = *piped;
  return std::make_unique<WindowsChild>(std::move(started.child), std::move(started.input), std::move(started.output),
                                        std::move(started.errors));
}

void end_all_children() {
  std::vector<std::shared_ptr<LiveChild>> taken;
  {
    std::lock_guard lock(registry_mutex);
    taken.swap(registry());
    // Under the lock: a child that ends now releases its job in forget().
    for (const auto& child : taken) {
      if (child->job) {
        TerminateJobObject(child->job.get(), 1);
      } else {
        TerminateProcess(child->process.get(), 1);
      }
    }
  }
  for (const auto& child : taken) WaitForSingleObject(child->process.get(), 5000);
}

Result<CompletedProcess> run_to_completion(const std::string& program, const std::vector<std::string>& args) {
  Result<PipedChild> piped = start_piped(nullptr, program, args, false, false);
  if (!piped) return fail(piped.error());
  PipedChild& started = *piped;
  CompletedProcess completed;

  // Standard error on its own thread, so a child that fills one pipe while we read the
  // other cannot stall.
  HandleReader errors(std::move(started.errors));
  std::thread error_reader([&errors, &completed] { collect(errors, completed.standard_error); });
  HandleReader output(std::move(started.output));
  collect(output, completed.standard_output);
  error_reader.join();

  HANDLE process = started.child->process.get();
  DWORD code = 0;
  const bool ended = WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(process, &code);
  const std::string wait_error = ended ? std::string() : last_error_text();
  forget(started.child);
  if (!ended) return fail(wait_error);
  completed.exit_code = static_cast<int>(code);
  return completed;
}

Status start_detached(const std::string& program, const std::vector<std::string>& args, bool new_console) {
  DWORD flags = new_console ? CREATE_NEW_CONSOLE : CREATE_NO_WINDOW;
  Result<Created> created = create_process(nullptr, to_wide(windows_command_line(program, args)), flags, nullptr);
  if (!created) return fail(created.error());
  // Handles of the process and its main thread close here; nothing waits for it.
  return {};
}

}  // namespace quarn::platform
