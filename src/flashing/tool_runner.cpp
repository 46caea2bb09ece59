#include "flashing/tool_runner.h"

#include <condition_variable>
#include <cstdint>
#include <thread>
#include <utility>

#include "bridge/events.h"
#include "bridge/worker_pool.h"
#include "flashing/output_line_reader.h"
#include "flashing/run_journal.h"
#include "flashing/run_lines.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/tool_process.h"

namespace quarn {
namespace {

constexpr const char* kEvent = events::kBurnLogs;

void emit(const std::shared_ptr<Emitter>& emitter, const std::string& text) {
  if (!emitter) return;
  try {
    emitter->emit(kEvent, Json(text));
  } catch (...) {
    // A window that is gone does not stop the relay.
  }
}

void write_raw(std::FILE* file, const std::string& text) {
  if (file == nullptr) return;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fflush(file);
}

// What the child-process facility delivers for a running tool: the lines and error texts
// that one read of a stream produced, in order; or the termination.
struct ToolEvent {
  enum class Kind { Output, Terminated };
  Kind kind;
  std::vector<OutputItem> items;
  std::optional<int> exit_code;
};

// A queue that holds a single event: a producer waits until the slot is free, and then
// until its event has been taken, so a stalled relay stalls the readers and, through the
// pipes, the tool.
class SingleEventQueue {
 public:
  void push(ToolEvent event) {
    std::unique_lock lock(mutex_);
    taken_.wait(lock, [this] { return !event_.has_value(); });
    event_ = std::move(event);
    const std::uint64_t ticket = ++pushed_;
    lock.unlock();
    ready_.notify_one();
    lock.lock();
    taken_.wait(lock, [&] { return taken_count_ >= ticket; });
  }

  // The next event, or nothing once the queue is closed and empty.
  std::optional<ToolEvent> pop() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return event_.has_value() || closed_; });
    if (!event_) return std::nullopt;
    std::optional<ToolEvent> event = std::move(event_);
    event_.reset();
    ++taken_count_;
    lock.unlock();
    taken_.notify_all();  // the producer of this event, and one waiting for the slot
    return event;
  }

  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable taken_;
  std::optional<ToolEvent> event_;
  std::uint64_t pushed_ = 0;
  std::uint64_t taken_count_ = 0;
  bool closed_ = false;
};

// Counts the output streams that have ended, so the waiter can bound its wait for them.
class StreamEnds {
 public:
  explicit StreamEnds(int streams) : open_(streams) {}
  void one_ended() {
    {
      std::lock_guard lock(mutex_);
      --open_;
    }
    ended_.notify_all();
  }
  // Whether every stream ended within `limit`.
  bool wait_for(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return ended_.wait_for(lock, limit, [this] { return open_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  int open_;
};

// Hands over what each read produced as one event.
void read_stream(platform::PipeReader& pipe, SingleEventQueue& queue) {
  OutputLineReader reader(pipe);
  for (std::vector<OutputItem> items = reader.next_batch(); !items.empty(); items = reader.next_batch()) {
    queue.push({ToolEvent::Kind::Output, std::move(items), std::nullopt});
  }
}

// Copies the lines of one event to standard error in one write, then emits them.
void relay_items(std::vector<OutputItem>& items, std::FILE* relay, const std::shared_ptr<Emitter>& emitter) {
  if (relay != nullptr) {
    std::string copy;
    for (const OutputItem& item : items) copy += item.text;
    write_raw(relay, copy);
  }
  if (!emitter) return;
  std::vector<Json> payloads;
  payloads.reserve(items.size());
  for (OutputItem& item : items) payloads.emplace_back(std::move(item.text));
  try {
    emitter->emit_all(kEvent, payloads);
  } catch (...) {
    // A window that is gone does not stop the relay.
  }
}

char hex_digit(unsigned value) { return "0123456789abcdef"[value & 0xF]; }

}  // namespace

// The tool handle kept in the slot: releasing it closes the tool's standard input only.
struct ToolHandle {
  std::shared_ptr<platform::ChildProcess> child;
  ~ToolHandle() {
    if (child) child->close_standard_input();
  }
};

struct ToolRunner::Slot {
  mutable std::mutex mutex;
  std::unique_ptr<ToolHandle> handle;
};

ToolRunner::ToolRunner() : ToolRunner(Options{tool_beside_executable}) {}

ToolRunner::ToolRunner(Options options) : options_(std::move(options)), slot_(std::make_shared<Slot>()) {}

ToolRunner::~ToolRunner() = default;

bool ToolRunner::holds_tool() const {
  std::lock_guard lock(slot_->mutex);
  return slot_->handle != nullptr;
}

void ToolRunner::run(std::vector<std::string> args, Json run, std::shared_ptr<Emitter> emitter, WorkerPool& pool,
                     Reply reply) {
  write_raw(options_.diagnostics, "Received args: " + debug_list(args) + "\n");
  // The run starts when it is asked for, as the progress window counts it, not after the wait.
  const std::int64_t asked_at_ms = epoch_ms_now();
  pool.post_after(options_.start_delay, [this, args = std::move(args), run = std::move(run), asked_at_ms,
                                         emitter = std::move(emitter), reply = std::move(reply)] {
    try {
      run_now(args, run, asked_at_ms, emitter, reply);
    } catch (const std::exception& e) {
      reply(CommandResult::failure(e.what()));
    }
  });
}

void ToolRunner::run_now(const std::vector<std::string>& args, const Json& run, std::int64_t asked_at_ms,
                         const std::shared_ptr<Emitter>& emitter, const Reply& reply) {
  std::optional<std::filesystem::path> tool = options_.tool_path ? options_.tool_path() : std::nullopt;
  if (!tool) {
    reply(CommandResult::failure("failed to create `quarn` binary command"));
    return;
  }
  // Never a run without its records: they exist before the tool does.
  RunJournal* journal = journal_;
  std::string run_id;
  if (journal != nullptr) {
    Result<std::string> opened = journal->open_run(args, run, asked_at_ms);
    if (!opened) {
      const std::string refusal = "The run was not started: its records cannot be written (" + opened.error() + ")";
      emit(emitter, refusal);  // in the progress window's log too
      reply(CommandResult::failure(refusal));
      return;
    }
    run_id = *opened;
  }
  Result<std::unique_ptr<platform::ChildProcess>> started = platform::start_child(*tool, args);
  if (!started) {
    if (journal != nullptr) journal->close_run(run_id, -1);
    reply(CommandResult::failure("Failed to spawn quarn process: " + started.error()));
    return;
  }
  std::shared_ptr<platform::ChildProcess> child = std::move(*started);

  auto handle = std::make_unique<ToolHandle>();
  handle->child = child;
  {
    std::lock_guard lock(slot_->mutex);
    handle.swap(slot_->handle);
  }
  handle.reset();  // the earlier tool, if any, keeps running; only its input pipe closes

  SingleEventQueue queue;
  StreamEnds stream_ends(2);
  std::thread output_reader([&] {
    read_stream(child->standard_output(), queue);
    stream_ends.one_ended();
  });
  std::thread error_reader([&] {
    read_stream(child->standard_error(), queue);
    stream_ends.one_ended();
  });
  std::thread waiter([&] {
    Result<std::optional<int>> exit_code = child->wait();
    // A process that the tool started may hold the streams open after the tool has ended:
    // they get a bounded wait, then only what they hold is read.
    if (exit_code && !stream_ends.wait_for(options_.streams_after_exit)) child->stop_reading();
    // The end is told only after both streams have ended, so it is always the last line.
    output_reader.join();
    error_reader.join();
    if (exit_code) {
      queue.push({ToolEvent::Kind::Terminated, {}, *exit_code});
    } else {
      queue.push({ToolEvent::Kind::Output, {{OutputItem::Kind::Error, exit_code.error()}}, std::nullopt});
    }
    queue.close();
  });

  RunLines lines;
  while (auto event = queue.pop()) {
    if (event->kind == ToolEvent::Kind::Output) {
      // Read before the relay moves the texts; written before the next read is relayed.
      std::vector<BoardEnd> ends = journal != nullptr ? lines.take(event->items) : std::vector<BoardEnd>();
      relay_items(event->items, options_.relay, emitter);
      if (!ends.empty()) journal->close_boards(run_id, ends);
      continue;
    }
    const int code = event->exit_code.value_or(-1);
    if (journal != nullptr) journal->close_run(run_id, code);
    journal = nullptr;
    write_raw(options_.diagnostics, "Terminated with status: " + std::to_string(code) + "\n");
    emit(emitter, "Process terminated, exit code: " + std::to_string(code));
    std::unique_ptr<ToolHandle> taken;
    {
      std::lock_guard lock(slot_->mutex);
      taken.swap(slot_->handle);
    }
  }
  waiter.join();
  // The tool's end could not be learnt: its boards without a result are unfinished all the same.
  if (journal != nullptr) journal->close_run(run_id, -1);
  reply(CommandResult::success("quarn started successfully"));
}

std::optional<std::filesystem::path> tool_beside_executable() {
  std::optional<std::filesystem::path> executable = platform::executable_path();
  if (!executable || !executable->has_parent_path()) return std::nullopt;
  return executable->parent_path() / platform::tool_file_name();
}

std::string debug_list(const std::vector<std::string>& items) {
  std::string text = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += ", ";
    text += '"';
    for (unsigned char c : items[i]) {
      switch (c) {
        case '"':
          text += "\\\"";
          break;
        case '\\':
          text += "\\\\";
          break;
        case '\n':
          text += "\\n";
          break;
        case '\r':
          text += "\\r";
          break;
        case '\t':
          text += "\\t";
          break;
        case '\0':
          text += "\\0";
          break;
        default:
          if (c < 0x20 || c == 0x7F) {
            text += "\\u{";
            if (c >= 0x10) text += hex_digit(c >> 4);
            text += hex_digit(c);
            text += '}';
          } else {
            text += static_cast<char>(c);
          }
      }
    }
    text += '"';
  }
  return text + "]";
}

}  // namespace quarn
