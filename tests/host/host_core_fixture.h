#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bridge/dispatcher.h"
#include "bridge/worker_pool.h"
#include "host/host_core.h"
#include "recording_engine.h"

namespace quarn::host::testing {

// A started HostCore on a RecordingEngine with the main window open (id 1), and a
// dispatcher with a few commands of its own. Pages post as the page transport does,
// "<document>:<id>:<JSON text>", and get their answers in the delivery scripts; each
// answer is recorded as "answer" among the engine's actions when its script runs.
//   version      answered at once with "1.2.0"
//   echo         a task answering its arguments
//   tick_twice   a task that emits "tick" 1 and 2, then answers "done"
//   count        a task counting its runs in `commands_run`
class HostCoreFixture : public ::testing::Test {
 public:
  static constexpr WindowId kMain = 1;

  HostCoreFixture() : dispatcher_(pool_) {
    dispatcher_.add(Command::answered_at_once("version", [] { return CommandResult::success("1.2.0"); }));
    dispatcher_.add(Command::task(
        "echo", [](const Arguments& args, CommandContext&) { return CommandResult::success(args.json()); }));
    dispatcher_.add(Command::task("tick_twice", [](const Arguments&, CommandContext& ctx) {
      ctx.emitter->emit("tick", 1);
      ctx.emitter->emit("tick", 2);
      return CommandResult::success("done");
    }));
    dispatcher_.add(Command::task("count", [this](const Arguments&, CommandContext&) {
      ++commands_run;
      return CommandResult::success();
    }));
  }

  void SetUp() override {
    engine.page_runs = [this](WindowId window, const std::string& script) { settle(window, script); };
    core = std::make_shared<HostCore>(config(), dispatcher_, core_engine(), core_notifier());
    Status started = core->start();
    ASSERT_TRUE(started) << started.error();
    engine.run_posted();  // the main window's first document starts
  }

  ~HostCoreFixture() override {
    pool_.wait_idle();
    core.reset();
  }

  static HostConfig config() {
    HostConfig config;
    config.product_name = "quarn-gui";
    WindowDescription main;
    main.label = "main";
    main.title = "Quarn";
    main.min_width = 800;
    main.min_height = 600;
    config.windows.push_back(main);
    return config;
  }

  // Posts `text` from the page of `window` at `page`; the answer fills in when a
  // delivery script carries it.
  std::shared_ptr<PageAnswer> post_text(const std::string& text, WindowId window = kMain,
                                        const std::string& page = "quarn://app/") {
    auto answer = std::make_shared<PageAnswer>();
    answer->window = window;
    answer->message = next_message_++;
    answers_[{window, answer->message}] = answer;
    post_envelope(std::to_string(answer->message) + ":" + text, window, page);
    return answer;
  }

  // Runs posted tasks until `answer` has come.
  std::shared_ptr<PageAnswer> wait(std::shared_ptr<PageAnswer> answer) {
    EXPECT_TRUE(engine.run_until([&] { return answer->answered(); })) << "never answered";
    return answer;
  }

  // A host operation, answered or not yet.
  std::shared_ptr<PageAnswer> host(const std::string& op, Json args = Json::object(), WindowId window = kMain) {
    return post_text(Json{{"kind", "host"}, {"op", op}, {"args", std::move(args)}}.dump(), window);
  }

  // A host operation, once answered.
  std::shared_ptr<PageAnswer> ask(const std::string& op, Json args = Json::object(), WindowId window = kMain) {
    return wait(host(op, std::move(args), window));
  }

  std::shared_ptr<PageAnswer> invoke(const std::string& cmd, Json args = Json::object(), WindowId window = kMain) {
    auto answer = post_text(Json{{"kind", "invoke"}, {"cmd", cmd}, {"args", std::move(args)}}.dump(), window);
    EXPECT_TRUE(engine.run_until([&] { return answer->answered(); })) << cmd << " never answered";
    return answer;
  }

  // The value of a host operation that must succeed.
  Json host_value(const std::string& op, Json args = Json::object(), WindowId window = kMain) {
    auto answer = ask(op, std::move(args), window);
    EXPECT_TRUE(answer->value) << op << ": " << answer->error.value_or("no answer");
    return answer->json();
  }

  // Whether the core has let go of `answer`: given, or dropped for good.
  bool released(const std::shared_ptr<PageAnswer>& answer) const {
    return answer->answered() || !core->owes_answer(answer->window, answer->message);
  }

  WindowId open_window(const std::string& label) {
    host_value("window.create", {{"label", label}, {"url", "/"}, {"title", label}});
    WindowEntry* window = core->find_window(label);
    return window ? window->id : 0;
  }

  // The JSON list in the single-quoted string of `script` that starts at `from`.
  static Json script_list(const std::string& script, std::size_t from) {
    std::string json;
    for (std::size_t i = from; i < script.size() && script[i] != '\''; ++i) {
      if (script[i] == '\\') ++i;
      json.push_back(script[i]);
    }
    return Json::parse(json);
  }

  // What reached the page of `window` through delivery scripts, in order: each event as
  // its [name, payload] pair, and each answer envelope {id, ok | error} after the events
  // of its script.
  std::vector<Json> arrivals(WindowId window) const {
    std::vector<Json> arrived;
    for (const auto& [id, script] : engine.scripts) {
      if (id != window) continue;
      for (const char* start : {"for(const [e,p] of JSON.parse('", "b.settle(JSON.parse('"}) {
        std::size_t from = script.find(start);
        if (from == std::string::npos) continue;
        for (Json& item : script_list(script, from + std::string_view(start).size())) arrived.push_back(std::move(item));
      }
    }
    return arrived;
  }

  // The events delivered to `window` so far, as [name, payload] pairs in delivery order.
  std::vector<Json> delivered(WindowId window) const {
    std::vector<Json> events;
    for (Json& item : arrivals(window)) {
      if (item.is_array()) events.push_back(std::move(item));
    }
    return events;
  }

  // How many of the scripts that went to `window` carried events.
  std::size_t event_scripts(WindowId window) const {
    return std::count_if(engine.scripts.begin(), engine.scripts.end(), [window](const auto& script) {
      return script.first == window && script.second.find("h.deliver") != std::string::npos;
    });
  }

  // The answer envelopes that reached the page of `window`, in order.
  std::vector<Json> envelopes(WindowId window) const {
    std::vector<Json> answers;
    for (Json& item : arrivals(window)) {
      if (item.is_object()) answers.push_back(std::move(item));
    }
    return answers;
  }

  // The page transport's token of the document in `window`.
  std::uint64_t document_token(WindowId window) {
    auto [found, added] = tokens_.try_emplace(window, 1000 + window);
    return found->second;
  }

  // A new document in `window`: its messages name a token of their own from now on. The
  // engine's report of it is the test's to make; the old document's token is returned.
  std::uint64_t next_document(WindowId window) {
    std::uint64_t old = document_token(window);
    tokens_[window] = next_token_++;
    return old;
  }

  // The page of `window` reloads: the engine reports it, then the new document speaks.
  void replace_document(WindowId window) {
    core->document_changed(window);
    next_document(window);
  }

  // Posts `message` ("<id>:<text>") as the page transport of the document in `window` does.
  void post_envelope(const std::string& message, WindowId window = kMain, const std::string& page = "quarn://app/") {
    post_raw(std::to_string(document_token(window)) + ":" + message, window, page);
  }

  // Posts `message` exactly as given.
  void post_raw(const std::string& message, WindowId window = kMain, const std::string& page = "quarn://app/") {
    core->page_envelope(window, page, message);
  }

  // The engine the core drives: the recording one, or one wrapped around it.
  virtual Engine& core_engine() { return engine; }
  virtual Notifier& core_notifier() { return engine; }

  WorkerPool pool_;
  Dispatcher dispatcher_;
  RecordingEngine engine;
  std::shared_ptr<HostCore> core;
  std::atomic<int> commands_run{0};

 private:
  // The page runs a delivery script: each envelope in it answers the message it names.
  void settle(WindowId window, const std::string& script) {
    std::size_t from = script.find("b.settle(JSON.parse('");
    if (from == std::string::npos) return;
    for (const Json& envelope : script_list(script, from + std::string_view("b.settle(JSON.parse('").size())) {
      auto found = answers_.find({window, envelope.at("id").get<std::uint64_t>()});
      if (found == answers_.end()) continue;
      PageAnswer& answer = *found->second;
      if (envelope.contains("error")) {
        answer.error = envelope.at("error").get<std::string>();
      } else {
        answer.value = envelope.at("ok").get<std::string>();
      }
      ++answer.answers;
      engine.actions.push_back("answer");
    }
  }

  std::map<std::pair<WindowId, std::uint64_t>, std::shared_ptr<PageAnswer>> answers_;
  std::map<WindowId, std::uint64_t> tokens_;
  std::uint64_t next_message_ = 5000;  // apart from the ids the tests write themselves
  std::uint64_t next_token_ = 9000;
};

}  // namespace quarn::host::testing
