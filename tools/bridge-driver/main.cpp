// Reads invocations as JSON lines on standard input,
//   {"id": ..., "cmd": "...", "args": {...}}
// dispatches each through the application's dispatcher as soon as it is read, and prints
// one JSON line per answer ({"id": ..., "ok": VALUE} or {"id": ..., "error": "TEXT"}) and
// one per event ({"event": NAME, "payload": VALUE}), in emission order. Exits 0 once
// standard input has ended and every invocation has answered.
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include "app/command_table.h"
#include "bridge/dispatcher.h"
#include "bridge/worker_pool.h"

namespace {

std::mutex output_mutex;

void print_line(const quarn::Json& line) {
  // One write per line: the backend's own console lines share standard output.
  std::string text = line.dump(-1, ' ', false, quarn::Json::error_handler_t::replace) + "\n";
  std::lock_guard lock(output_mutex);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

class PrintingEmitter final : public quarn::Emitter {
 public:
  void emit(const std::string& event, const quarn::Json& payload) override {
    print_line(quarn::Json{{"event", event}, {"payload", payload}});
  }
};

}  // namespace

int main() {
  quarn::WorkerPool pool;
  quarn::Dispatcher dispatcher(pool);
  quarn::register_all_commands(dispatcher);
  auto emitter = std::make_shared<PrintingEmitter>();

  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    quarn::Json request = quarn::Json::parse(line, nullptr, false);
    if (request.is_discarded() || !request.is_object() || !request.contains("cmd") || !request["cmd"].is_string()) {
      print_line(quarn::Json{{"id", nullptr}, {"error", "bad request line: " + line}});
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
  return 0;
}
