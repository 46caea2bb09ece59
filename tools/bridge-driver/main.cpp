// Reads invocations as JSON lines on standard input,
//   {"id": ..., "cmd": "...", "args": {...}}
// dispatches each through the application's dispatcher as soon as it is read, and prints
// one JSON line per answer ({"id": ..., "ok": VALUE} or {"id": ..., "error": "TEXT"}) and
// one per event ({"event": NAME, "payload": VALUE}), in emission order. A line that is
// not such an object (strict JSON, nested at most kMaxJsonDepth levels) is answered
// {"id": null, "error": "bad request line: " + the reason}. Exits 0 once standard input
// has ended and every invocation has answered.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "app/command_table.h"
#include "bridge/dispatcher.h"
#include "bridge/worker_pool.h"
#include "text/strict_json.h"

namespace {

std::string json_text(const quarn::Json& value) {
  return value.dump(-1, ' ', false, quarn::Json::error_handler_t::replace);
}

// Standard output through one buffer: a writer thread writes what has gathered at most a
// few milliseconds after the first unwritten line, at once when the buffer is full, and
// at the end; so a flood of events costs a few large writes. Lines are only ever written
// whole (the backend's own console lines share standard output). A producer waits while
// the buffer is full, so a reader that stops reading the driver's output stalls the tool
// behind it.
class LineWriter {
 public:
  static constexpr std::size_t kFull = std::size_t{256} << 10;
  static constexpr std::chrono::milliseconds kGather{5};

  LineWriter() : thread_([this] { write_gathered(); }) {}

  // Appends whole lines.
  void add(const std::string& lines) {
    bool wake;
    {
      std::unique_lock lock(mutex_);
      has_room_.wait(lock, [this] { return gathered_.size() < kFull; });
      // The writer waits for the first line, or for a full buffer while it gathers.
      wake = gathered_.empty() || gathered_.size() + lines.size() >= kFull;
      gathered_ += lines;
    }
    if (wake) has_lines_.notify_one();
  }

  // Writes what is left and ends the writer.
  void finish() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    has_lines_.notify_one();
    thread_.join();
  }

 private:
  void write_gathered() {
    std::string writing;
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        has_lines_.wait(lock, [this] { return !gathered_.empty() || finished_; });
        has_lines_.wait_for(lock, kGather, [this] { return gathered_.size() >= kFull || finished_; });
        if (gathered_.empty()) return;
        writing.swap(gathered_);
      }
      has_room_.notify_all();
      std::fwrite(writing.data(), 1, writing.size(), stdout);
      std::fflush(stdout);
      writing.clear();
    }
  }

  std::mutex mutex_;
  std::condition_variable has_lines_;
  std::condition_variable has_room_;
  std::string gathered_;
  bool finished_ = false;
  std::thread thread_;
};

LineWriter* output = nullptr;

void print_line(const quarn::Json& line) { output->add(json_text(line) + "\n"); }

// True when none of the eight bytes at `at` needs escaping or is outside ASCII.
bool is_plain_word(const char* at) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  std::uint64_t word;
  std::memcpy(&word, at, 8);
  auto has_zero_byte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighBits; };
  const std::uint64_t control = (word - 0x20 * kOnes) & ~word & kHighBits;  // a byte below 0x20
  return ((word & kHighBits) | control | has_zero_byte(word ^ ('"' * kOnes)) | has_zero_byte(word ^ ('\\' * kOnes))) == 0;
}

// A string as the JSON writer prints it. Plain ASCII, a tool's usual line, is escaped
// here in one pass, eight bytes at a time where nothing needs escaping; any other text
// goes through the JSON writer.
void append_string(std::string& out, const std::string& text) {
  const std::size_t begin = out.size();
  out += '"';
  std::size_t plain = 0;  // start of the run not yet appended
  for (std::size_t i = 0; i < text.size(); ++i) {
    while (i + 8 <= text.size() && is_plain_word(text.data() + i)) i += 8;
    if (i == text.size()) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') continue;
    if (c >= 0x80) {
      out.resize(begin);
      out += json_text(text);
      return;
    }
    out.append(text, plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += "0123456789abcdef"[c >> 4];
        out += "0123456789abcdef"[c & 0xF];
    }
  }
  out.append(text, plain);
  out += '"';
}

// {"event":NAME,"payload":VALUE}, as the JSON writer prints such an object.
void append_event(std::string& lines, const std::string& event, const quarn::Json& payload) {
  lines += "{\"event\":";
  append_string(lines, event);
  lines += ",\"payload\":";
  if (payload.is_string()) {
    append_string(lines, payload.get_ref<const std::string&>());
  } else {
    lines += json_text(payload);
  }
  lines += "}\n";
}

class PrintingEmitter final : public quarn::Emitter {
 public:
  void emit(const std::string& event, const quarn::Json& payload) override {
    std::string line;
    append_event(line, event, payload);
    output->add(line);
  }
  void emit_all(const std::string& event, const std::vector<quarn::Json>& payloads) override {
    std::string lines;
    for (const quarn::Json& payload : payloads) append_event(lines, event, payload);
    output->add(lines);
  }
};

}  // namespace

int main() {  // NOLINT(bugprone-exception-escape): a fault ends the driver, and so its test
  LineWriter writer;
  output = &writer;
  {
    quarn::WorkerPool pool;
    quarn::Dispatcher dispatcher(pool);
    auto emitter = std::make_shared<PrintingEmitter>();
    dispatcher.application_emitter()->connect(emitter);
    quarn::ApplicationServices services(dispatcher.application_emitter());
    quarn::register_all_commands(dispatcher, services);

    std::string line;
    while (std::getline(std::cin, line)) {
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      quarn::Result<quarn::Json> parsed = quarn::parse_strict_json(line);
      if (!parsed) {
        print_line(quarn::Json{{"id", nullptr}, {"error", "bad request line: " + parsed.error()}});
        continue;
      }
      quarn::Json& request = *parsed;
      if (!request.is_object() || !request.contains("cmd") || !request["cmd"].is_string()) {
        print_line(quarn::Json{{"id", nullptr}, {"error", "bad request line: not an invocation object"}});
        continue;
      }
      quarn::Json id = request.value("id", quarn::Json());
      quarn::Json args = request.value("args", quarn::Json::object());
      dispatcher.dispatch(request["cmd"].get<std::string>(), std::move(args), emitter,
                          [id](quarn::CommandResult result) {
                            if (result.ok()) {
                              print_line(quarn::Json{{"id", id}, {"ok", result.value()}});
                            } else {
                              print_line(quarn::Json{{"id", id}, {"error", result.error()}});
                            }
                          });
    }
    pool.wait_idle();
  }
  writer.finish();
  return 0;
}
