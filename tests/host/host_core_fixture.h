#pragma once

#include <gtest/gtest.h>

#include <atomic>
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
// dispatcher with a few commands of its own:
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
    core = std::make_shared<HostCore>(config(), dispatcher_, core_engine(), core_notifier());
    Status started = core->start();
    ASSERT_TRUE(started) << started.error();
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

  // Posts `text` from a page of `window` at `page`; the answer fills in as it comes.
  std::shared_ptr<PageAnswer> post_text(const std::string& text, WindowId window = kMain,
                                        const std::string& page = "quarn://app/") {
    auto answer = std::make_shared<PageAnswer>();
    core->page_message(window, page, text, std::make_unique<RecordedReply>(answer, engine.actions));
    return answer;
  }

  std::shared_ptr<PageAnswer> host(const std::string& op, Json args = Json::object(), WindowId window = kMain) {
    return post_text(Json{{"kind", "host"}, {"op", op}, {"args", std::move(args)}}.dump(), window);
  }

  std::shared_ptr<PageAnswer> invoke(const std::string& cmd, Json args = Json::object(), WindowId window = kMain) {
    auto answer = post_text(Json{{"kind", "invoke"}, {"cmd", cmd}, {"args", std::move(args)}}.dump(), window);
    EXPECT_TRUE(engine.run_until([&] { return answer->answered(); })) << cmd << " never answered";
    return answer;
  }

  // The value of a host operation that must succeed at once.
  Json host_value(const std::string& op, Json args = Json::object(), WindowId window = kMain) {
    auto answer = host(op, std::move(args), window);
    EXPECT_TRUE(answer->value) << op << ": " << answer->error.value_or("no answer");
    return answer->json();
  }

  WindowId open_window(const std::string& label) {
    host_value("window.create", {{"label", label}, {"url", "/"}, {"title", label}});
    WindowEntry* window = core->find_window(label);
    return window ? window->id : 0;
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
        // Undo the escaping of the single-quoted string.
        std::string json;
        for (std::size_t i = from + std::string_view(start).size(); i < script.size() && script[i] != '\''; ++i) {
          if (script[i] == '\\') ++i;
          json.push_back(script[i]);
        }
        for (Json& item : Json::parse(json)) arrived.push_back(std::move(item));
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

  // The answer envelopes that reached the page of `window`, in order.
  std::vector<Json> envelopes(WindowId window) const {
    std::vector<Json> answers;
    for (Json& item : arrivals(window)) {
      if (item.is_object()) answers.push_back(std::move(item));
    }
    return answers;
  }

  // Posts "<id>:<text>" through a one-way channel, as an engine without a native reply does.
  void post_envelope(const std::string& message, WindowId window = kMain, const std::string& page = "quarn://app/") {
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
};

}  // namespace quarn::host::testing
