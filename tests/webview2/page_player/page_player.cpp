// A test double of WebView2Loader.dll for the whole application under Wine: its
// CreateCoreWebView2EnvironmentWithOptions hands quarn-gui.exe the fake runtime, and plays
// the interface's part in it from a script: the entry document through the scheme (its
// bytes checked), get_app_version, the progress window, burn_logs, a burn of three boards
// with the simulated tool, then a hanging burn stopped by the progress window's close
// request, and the main window closed last. The verdict goes to the file named by
// QUARN_PLAYER_REPORT ("PASS", or "FAIL: " and why); a failure ends the process at once.
//   QUARN_PLAYER_ENTRY       the entry document the scheme must serve, byte for byte
//   QUARN_PLAYER_NO_RUNTIME  (any value) answer as a machine without the runtime does
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/json.h"
#include "fake_webview2.h"
#include "platform/wide_text_windows.h"

namespace quarn::host::webview2::testing {
namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

void report(const std::string& verdict) {
  std::ofstream out(env("QUARN_PLAYER_REPORT"), std::ios::binary | std::ios::app);
  out << verdict << "\n";
}

[[noreturn]] void fail(const std::string& why) {
  report("FAIL: " + why);
  std::fflush(nullptr);
  ExitProcess(70);
}

void check(bool ok, const std::string& what) {
  if (!ok) fail(what);
}

// One page: what it sends, and its answers by id.
class Page {
 public:
  Page(FakeController& controller) : controller_(&controller), view_(controller.view.get()) {}

  HWND frame() const { return controller_->parent; }
  FakeWebView& view() const { return *view_; }

  void send(const Json& message, std::function<void(const Json& answer)> then) {
    std::uint64_t id = ++last_id_;
    waiting_[id] = std::move(then);
    view_->page_sends(id, message.dump());
  }
  void invoke(const std::string& cmd, Json args, std::function<void(const Json&)> then) {
    send(Json{{"kind", "invoke"}, {"cmd", cmd}, {"args", std::move(args)}}, std::move(then));
  }
  void host(const std::string& op, Json args, std::function<void(const Json&)> then) {
    send(Json{{"kind", "host"}, {"op", op}, {"args", std::move(args)}}, std::move(then));
  }

  // A script the host ran in the page: its answers settle their promises, then its
  // events go to `deliver`, as the page transport and the interface would; then the
  // script is reported done.
  void script_ran(const std::wstring& script, const std::function<void(const Json& event)>& deliver) {
    Delivery delivery = read_delivery(script);
    check(delivery.number.has_value(), "a script without its completion report");
    for (const Json& event : delivery.events) deliver(event);
    for (const Json& envelope : delivery.envelopes) {
      auto found = waiting_.find(envelope.value("id", std::uint64_t{0}));
      check(found != waiting_.end(), "an answer to nothing asked, or twice: " + envelope.dump());
      auto then = std::move(found->second);
      waiting_.erase(found);
      then(envelope);
    }
    view_->page_reports_done(delivery);
  }

 private:
  FakeController* controller_;
  FakeWebView* view_;
  std::uint64_t last_id_ = 0;
  std::map<std::uint64_t, std::function<void(const Json&)>> waiting_;
};

// The value of a successful answer: its `ok` is the value as JSON text, as the page's
// client parses it.
Json ok_value(const Json& answer, const std::string& what) {
  check(answer.contains("ok") && answer["ok"].is_string(), what + " failed: " + answer.dump());
  Json value = Json::parse(answer["ok"].get<std::string>(), nullptr, false);
  check(!value.is_discarded(), what + " answered no JSON: " + answer.dump());
  return value;
}

const Json kBurnArgs = Json::array({"-p", "TVLM300", "-i", "C:\\images\\", "--batch_num", "3"});

class Player {
 public:
  explicit Player(FakeEnvironment& environment) {
    environment.controller_made = [this](FakeController& controller) { attach(controller); };
  }

 private:
  void attach(FakeController& controller) {
    auto page = std::make_unique<Page>(controller);
    Page* made = page.get();
    bool first = !main_;
    if (first) {
      main_ = made;
    } else {
      check(!progress_, "a third window");
      progress_ = made;
    }
    pages_.push_back(std::move(page));
    made->view().received = [](const std::string& text) {
      fail("a web message outside the delivery scripts: " + text);
    };
    made->view().loaded = [this, made, first] {
      if (loaded_once_[made]++) return;  // only the first document starts the script
      first ? main_loaded() : progress_loaded();
    };
    made->view().script_run = [this, made](const std::wstring& script) {
      made->script_ran(script, [this, made](const Json& event) {
        if (made == progress_) progress_event(event[0].get<std::string>(), event[1]);
      });
    };
  }

  void main_loaded() {
    const SchemeAnswer* document = main_->view().document ? &*main_->view().document : nullptr;
    check(document && document->status == 200, "the entry document was not served");
    check(document->headers.find(L"text/html") != std::wstring::npos, "the entry document is not HTML");
    std::ifstream entry(env("QUARN_PLAYER_ENTRY"), std::ios::binary);
    std::stringstream expected;
    expected << entry.rdbuf();
    check(!expected.str().empty(), "no entry document to compare with");
    check(document->body == expected.str(), "the entry document's bytes differ from the interface's");

    main_->invoke("get_app_version", Json::object(), [this](const Json& answer) {
      Json version = ok_value(answer, "get_app_version");
      check(version.is_string() && !version.get<std::string>().empty(), "no version");
      main_->host("window.create",
                  {{"label", "log-window-1"}, {"url", "/log-window?batch_num=3"}, {"title", "Progress"}},
                  [](const Json& answer) { ok_value(answer, "window.create"); });
    });
  }

  void progress_loaded() {
    progress_->host("event.listen", {{"event", "burn_logs"}}, [this](const Json& answer) {
      ok_value(answer, "listen burn_logs");
      progress_->host("event.listen", {{"event", "window:close-requested"}}, [this](const Json& answer) {
        ok_value(answer, "listen close-requested");
        first_burn();
      });
    });
  }

  void first_burn() {
    run_over_ = [this] {
      check(lines_.size() > 4, "too few lines");
      check(lines_.front().rfind("[INFO] argv: ", 0) == 0, "the first line is not the tool's first: " + lines_.front());
      check(lines_.back() == "Process terminated, exit code: 0", "the exit line is not last: " + lines_.back());
      for (int board = 1; board <= 3; ++board) {
        // Each board's progress only grows, and its one result line comes after it.
        std::string progress = "Board " + std::to_string(board) + " burn progress ";
        std::string result = "Board-" + std::to_string(board) + " [UID: ";
        int last_percent = -1;
        std::size_t results = 0;
        for (const std::string& line : lines_) {
          for (std::size_t at = line.find(progress); at != std::string::npos; at = line.find(progress, at + 1)) {
            int percent = std::atoi(line.c_str() + at + progress.size());
            check(results == 0 && percent >= last_percent, "board " + std::to_string(board) + "'s lines out of order");
            last_percent = percent;
          }
          if (line.find(result) != std::string::npos) {
            check(line.find("Status: SUCCESS") != std::string::npos, "board " + std::to_string(board) + " failed");
            ++results;
          }
        }
        check(results == 1 && last_percent >= 0, "board " + std::to_string(board) + " has no single result line");
      }
      for (std::size_t i = 0; i + 1 < lines_.size(); ++i)
        check(lines_[i].rfind("Process terminated", 0) != 0, "a line after the exit line");
      second_burn();
    };
    main_->invoke("run_quarn", {{"args", kBurnArgs}}, [this](const Json& answer) {
      check(ok_value(answer, "run_quarn") == "quarn started successfully", "run_quarn's answer");
      run_answered();
    });
  }

  // A run is over for the interface once its answer has reached the main page and its
  // exit line the progress page: the two pages get them in no fixed order.
  void run_answered() {
    answered_ = true;
    maybe_run_over();
  }
  void exit_line_seen() {
    exit_seen_ = true;
    maybe_run_over();
  }
  void maybe_run_over() {
    if (!answered_ || !exit_seen_ || !run_over_) return;
    answered_ = exit_seen_ = false;
    auto then = std::move(run_over_);
    run_over_ = nullptr;
    then();
  }

  void second_burn() {
    lines_.clear();
    hanging_ = true;
    SetEnvironmentVariableW(L"QUARN_SIM_HANG", L"1");  // the next tool inherits it
    // Over once its answer has reached the main page. Its exit line goes to the progress
    // page, which closes itself once the stop has answered: the line may come after the
    // window has gone, and then no page gets it.
    main_->invoke("run_quarn", {{"args", kBurnArgs}}, [this](const Json& answer) {
      ok_value(answer, "the stopped run_quarn");
      check(closing_, "the hanging run ended before the close request");
      second_run_over_ = true;
      finish_when_done();
    });
  }

  // Once the stopped run has answered and the progress window has stopped the tool and
  // closed (in either order: the two answers reach two pages), the main window's close
  // button ends the application: no page listens there, and it is the last window.
  void finish_when_done() {
    if (!second_run_over_ || !progress_closed_) return;
    report("PASS");
    PostMessageW(main_->frame(), WM_CLOSE, 0, 0);
  }

  void progress_event(const std::string& name, const Json& payload) {
    if (name == "burn_logs") {
      std::string line = payload.get<std::string>();
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      lines_.push_back(line);
      if (line.rfind("Process terminated, exit code: ", 0) == 0) later([this] { exit_line_seen(); });
      if (hanging_ && !closing_ && line.find("boards stopped answering") != std::string::npos) {
        closing_ = true;
        PostMessageW(progress_->frame(), WM_CLOSE, 0, 0);  // the frame's close button
      }
      return;
    }
    if (name == "window:close-requested") {
      check(closing_, "a close request no one made");
      // What the progress page does: stop the tool, then close itself.
      progress_->invoke("stop_quarn", Json::object(), [this](const Json& answer) {
        check(ok_value(answer, "stop_quarn").get<std::string>().rfind("quarn.exe was forcefully stopped: ", 0) == 0,
              "stop_quarn's answer: " + answer.dump());
        // The answer to its own close may never come: the window is gone by then.
        progress_->host("window.close", {{"label", "log-window-1"}}, [](const Json&) {});
        watch_progress_close();
      });
    }
  }

  // Looks again every few milliseconds (a timer: it never crowds out the application's own
  // messages) until the progress window's frame is gone.
  void watch_progress_close() {
    if (!IsWindow(progress_->frame())) {
      progress_closed_ = true;
      finish_when_done();
      return;
    }
    static Player* watching = nullptr;
    watching = this;
    SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR timer, DWORD) {
      KillTimer(nullptr, timer);
      watching->watch_progress_close();
    });
  }

  Page* main_ = nullptr;
  Page* progress_ = nullptr;
  std::vector<std::unique_ptr<Page>> pages_;
  std::map<Page*, int> loaded_once_;
  std::vector<std::string> lines_;
  bool hanging_ = false;
  bool closing_ = false;
  bool second_run_over_ = false;
  std::function<void()> run_over_;
  bool answered_ = false;
  bool exit_seen_ = false;
  bool progress_closed_ = false;
};

}  // namespace
}  // namespace quarn::host::webview2::testing

using namespace quarn::host::webview2;
using namespace quarn::host::webview2::testing;

namespace {

FakeRuntime& runtime() {
  static FakeRuntime runtime;
  return runtime;
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE GetAvailableCoreWebView2BrowserVersionString(PCWSTR,
                                                                                                     LPWSTR* version) {
  if (std::getenv("QUARN_PLAYER_NO_RUNTIME")) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  return runtime().loader().available_version(version);
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateCoreWebView2EnvironmentWithOptions(PCWSTR, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
                                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
  static Player player(*runtime().environment.get());
  if (std::getenv("QUARN_PLAYER_NO_RUNTIME")) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  return runtime().loader().create_environment(user_data_folder, options, done);
}
