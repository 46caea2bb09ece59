// The WebView2 engine against a fake of the runtime's COM objects, with real Win32
// frames and a real message loop (under Wine in the Windows suite): what the core asks
// of an engine, case by case.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <thread>

#include "bridge/dispatcher.h"
#include "bridge/events.h"
#include "bridge/worker_pool.h"
#include "fake_webview2.h"
#include "host/host_core.h"
#include "host/webview2/engine_webview2.h"
#include "platform/wide_text_windows.h"
#include "stored_test_assets.h"

namespace quarn::host::webview2::testing {
namespace {

// Takes the notifier's place in HostCore's constructor and drops whatever it is given. Text meant
// for the user is observed through `notices_` instead, which the engine's own options fill.
class NoNotifications final : public Notifier {
 public:
  void show(const Notification&) override {}
};

// Start failures are logged, never shown: no one is there to close a box.
const bool kNoMessageBox = [] { return _putenv("QUARN_HOST_NO_MESSAGE_BOX=1") == 0; }();

// One thread plays the UI thread: nothing the engine defers happens until a case pumps the message
// loop, so a check made before pumping sees the state before any deferred work. The runtime fake
// and the options outlive each engine, which lets a case start several engines in turn with
// different settings.
class EngineContract : public ::testing::Test {
 protected:
  // Registers one command of each kind, an immediate answer and a task, so that the cases can take
  // both paths through the dispatcher.
  EngineContract() : dispatcher_(pool_) {
    dispatcher_.add(Command::answered_at_once("version", [] { return CommandResult::success("1.2.0"); }));
    dispatcher_.add(Command::task(
        "refuse", [](const Arguments&, CommandContext&) { return CommandResult::failure("refused on purpose"); }));
  }

  // The order matters. The pool goes idle first, so no task is still running when the core goes;
  // the core goes before the engine because it was built on a reference to it. The last pump lets
  // messages already queued on this thread run while the fixture's other members still exist.
  ~EngineContract() override {
    pool_.wait_idle();
    core_.reset();
    engine_.reset();
    scripts_seen_.clear();
    pump_a_while();
  }

  // Builds the same description on every call, so a case can call it again to learn what the core
  // was given, as the check of the user data folder does.
  HostConfig config() {
    HostConfig config;
    config.product_name = "quarn-gui";
    config.identifier = "com.example.quarn.test";
    config.storage_directory = std::filesystem::temp_directory_path() / "quarn-webview2-contract";
    WindowDescription main;
    main.label = events::kMainWindow;
    main.url = "/";
    main.title = "Quarn";
    main.width = 800;
    main.height = 600;
    main.min_width = 800;
    main.min_height = 600;
    config.windows.push_back(main);
    config.assets = test_assets();
    return config;
  }

  // Settings on `runtime_` and `options_` have to be in place before this call. A previous pair
  // must be reset first, core before engine: assigning `engine_` here would otherwise destroy the
  // old engine while the old core still refers to it.
  Status start() {
    engine_ = std::make_unique<WebView2Engine>(runtime_.loader(), options_);
    core_ = std::make_shared<HostCore>(config(), dispatcher_, *engine_, notifier_);
    return core_->start();
  }

  // Starts and waits until the main window's page has loaded its document.
  FakeWebView& start_main() {
    // EXPECT and not ASSERT: gtest's ASSERT macros return without a value, which a function that
    // returns a reference cannot do.
    Status started = start();
    EXPECT_TRUE(started) << started.error();
    main_ = core_->find_window(events::kMainWindow)->id;
    FakeWebView* view = nullptr;
    // Waits for two things, as the view can exist before it has been navigated: the frame has a
    // view, and that view has a URI.
    EXPECT_TRUE(pump_until([&] {
      view = runtime_.view_of(engine_->frame(main_));
      return view && !view->uri.empty();
    })) << "the main window's page never loaded";
    return *view;
  }

  // The envelope answering page message `id`, from the core's delivery scripts, which are
  // reported done as the page would.
  Json answer_to(FakeWebView& view, std::uint64_t id) {
    Json found;
    // The position is kept per view between calls, so each script is read and reported done once.
    // An answer passed over is not found again: if one delivery holds the answers to 7 and 8,
    // asking for 7 moves past both, and asking for 8 then fails. Send a message and take its
    // answer before sending the next.
    std::size_t& seen = scripts_seen_[&view];
    EXPECT_TRUE(pump_until([&] {
      while (seen < view.executed.size()) {
        Delivery delivery = read_delivery(view.executed[seen++]);
        // An envelope without an id, such as an event, counts as id 0, so cases number their
        // messages from 1. The loop goes on after a match because the remaining scripts need their
        // done report too.
        for (const Json& envelope : delivery.envelopes)
          if (envelope.value("id", std::uint64_t{0}) == id) found = envelope;
        view.page_reports_done(delivery);
      }
      return !found.is_null();
    })) << "no answer to "
        << id;
    return found;
  }

  // The text carries no id: `page_sends` takes that separately, and the answer is matched by it.
  std::string invoke_text(const std::string& cmd) {
    return Json{{"kind", "invoke"}, {"cmd", cmd}, {"args", Json::object()}}.dump();
  }

  std::string host_text(const std::string& op, Json args) {
    return Json{{"kind", "host"}, {"op", op}, {"args", std::move(args)}}.dump();
  }

  // Asks the core, not the engine: a window counts as closed once the core has dropped it, which
  // may take a few turns of the loop after the frame is gone.
  bool window_open(WindowId id) { return core_->find_window(id) != nullptr; }

  // The `ok` of an answer, "" for none.
  static std::string ok_of(const Json& answer) { return answer.is_object() ? answer.value("ok", "") : ""; }

  std::wstring title(HWND frame) {
    wchar_t text[256] = {};
    GetWindowTextW(frame, text, 256);
    return text;
  }

  // Ends the next message box of this thread with `button`, once it shows: it runs its
  // own modal loop, whose timers still fire.
  static void answer_message_box(int button) {
    // Both callbacks below must convert to plain function pointers and so cannot capture anything.
    // The button is therefore kept in a static, and only one message box can be awaited at a time.
    static int answer = 0;
    answer = button;
    // With no window given, the system picks the timer's id and passes it to the callback, which
    // needs it to stop the timer. The timer repeats every 10 ms until a box is found.
    SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR timer, DWORD) {
      HWND box = nullptr;
      EnumThreadWindows(
          GetCurrentThreadId(),
          [](HWND window, LPARAM found) -> BOOL {
            wchar_t name[16] = {};
            GetClassNameW(window, name, 16);
            // Message boxes have the system's dialog class. A longer class name is cut to 15
            // characters by the buffer and still cannot equal this one. TRUE continues the
            // enumeration; FALSE below ends it at the first match.
            if (std::wstring(name) != L"#32770" || !IsWindowVisible(window)) return TRUE;
            *reinterpret_cast<HWND*>(found) = window;
            return FALSE;
          },
          reinterpret_cast<LPARAM>(&box));
      if (!box) return;
      // Stopped before the click is sent, so that a later tick cannot press a button of another
      // box.
      KillTimer(nullptr, timer);
      // The same command the box receives when the user clicks the button, so the engine sees an
      // ordinary return value from its message box.
      SendMessageW(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
    });
  }

  // Ends one round of a case that starts several engines. `runtime_`, `options_` and `notices_`
  // keep their contents, so a case that changes or counts them sets or clears them itself.
  void stop() {
    core_.reset();
    engine_.reset();
    scripts_seen_.clear();
    pump_a_while();
  }

 public:  // for the cases' own steps
  // Some cases pass the fixture to lambdas as `EngineContract&`. A test class derives from the
  // fixture and may not reach protected members through a reference to the base, hence public. The
  // pool is declared before the dispatcher, whose constructor takes it.
  WorkerPool pool_;
  Dispatcher dispatcher_;
  FakeRuntime runtime_;
  NoNotifications notifier_;
  // This runs before `notices_` is constructed, which is fine because the lambda only stores
  // `this` and touches the vector when the engine later reports something.
  EngineOptions options_ = [this] {
    EngineOptions options;
    options.notice = [this](const std::string& line) { notices_.push_back(line); };
    return options;
  }();
  std::vector<std::string> notices_;
  // The keys are addresses, and a view of a later engine may get the address of an earlier one.
  // Without the clearing at each teardown, `answer_to` would skip the new view's first scripts.
  std::map<FakeWebView*, std::size_t> scripts_seen_;
  // Declared before `core_`, so that member destruction, which runs in reverse, also ends the core
  // first.
  std::unique_ptr<WebView2Engine> engine_;
  std::shared_ptr<HostCore> core_;
  WindowId main_ = 0;
};

TEST_F(EngineContract, StartsWithTheSchemeAndThePerUserFolder) {
  FakeWebView& view = start_main();
  EXPECT_EQ(runtime_.scheme, L"quarn");
  EXPECT_TRUE(runtime_.scheme_secure);
  EXPECT_TRUE(runtime_.scheme_authority);
  EXPECT_EQ(std::filesystem::path(runtime_.user_data_folder), *config().storage_directory);
  // Compares the whole list, so a second navigation during the start fails the case as well as a
  // wrong address.
  EXPECT_EQ(view.navigations, std::vector<std::wstring>{L"quarn://app/"});
  ASSERT_EQ(view.document_scripts.size(), 1u);
  EXPECT_NE(view.document_scripts[0].find(L"chrome.webview"), std::wstring::npos);
}

TEST_F(EngineContract, AMessageIsAnsweredWithItsOwnId) {
  FakeWebView& view = start_main();
  struct Case {
    const char* name;
    std::uint64_t id;
    std::string text;
    const char* member;  // "ok" or "error"
    Json value;          // null: any text
  };
  // A result travels as JSON text inside a string: the command returns 1.2.0, and `ok` holds it
  // with its quotes, seven characters in all. In the same way a host operation without a result
  // gives the four letters null, not a JSON null. Errors are plain text.
  const Case cases[] = {
      {"answered at once", 7, invoke_text("version"), "ok", "\"1.2.0\""},
      {"a task that fails", 8, invoke_text("refuse"), "error", "refused on purpose"},
      {"no such command", 9, invoke_text("nothing"), "error", nullptr},
      {"a host operation", 1234567, host_text("event.listen", {{"event", "tick"}}), "ok", "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view.page_sends(c.id, c.text);
    Json answer = answer_to(view, c.id);
    ASSERT_TRUE(answer.contains(c.member)) << answer.dump();
    EXPECT_TRUE(answer[c.member].is_string()) << answer.dump();
    if (!c.value.is_null()) {
      EXPECT_EQ(answer[c.member], c.value);
    }
  }
  EXPECT_TRUE(view.inbox.empty()) << "answers travel in the delivery scripts, in order with the events";
}

TEST_F(EngineContract, MessagesThatAreNotTheTransportsAreIgnored) {
  FakeWebView& view = start_main();
  // No answer is expected here, so nothing can be waited for. The valid message that follows shows
  // that the engine got past all of these and still works.
  for (const char* json : {"\"no id\"", "\":{}\"", "{\"id\":2,\"text\":\"{}\"}", "[1,2]", "{\"scriptDone\":-1}"})
    view.page_posts(json);
  // A real one after them still gets its answer.
  view.page_sends(3, invoke_text("version"));
  EXPECT_EQ(answer_to(view, 3).value("ok", ""), "\"1.2.0\"");
  EXPECT_TRUE(window_open(main_));
}

TEST_F(EngineContract, AScriptIsReportedDoneOnce) {
  FakeWebView& view = start_main();
  struct Case {
    const char* name;
    HRESULT execute_result;
    bool page_reports;   // the page posts {scriptDone} when the promise settles
    int forged_reports;  // further reports of the same number
  };
  const Case cases[] = {
      {"the promise settles", S_OK, true, 0},
      {"the page reports twice", S_OK, true, 2},
      {"the script cannot run", E_FAIL, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The result stays set on the view, and all rounds share one view, so every round sets it
    // again.
    view.execute_result = c.execute_result;
    int done = 0;
    std::size_t before = view.executed.size();
    engine_->run_script(main_, "await Promise.resolve(1)", [&] { ++done; });
    // A callback run inside `run_script` would re-enter the caller before it has finished its own
    // step, so even a script that cannot run reports done from a later turn of the loop.
    EXPECT_EQ(done, 0) << "never inline";
    ASSERT_TRUE(pump_until([&] { return view.executed.size() > before; }));
    const std::wstring& script = view.executed.back();
    EXPECT_NE(script.find(L"await Promise.resolve(1)"), std::wstring::npos);
    // ExecuteScript's own completion (the promise returned, not settled) is not the end.
    pump_a_while();
    if (c.page_reports) {
      EXPECT_EQ(done, 0);
      // The number to report is read from the engine's own wrapper around the script. The text
      // searched for is 12 characters long, so `at + 12` is where the number begins, and `stoull`
      // stops at the first character that is not a digit.
      std::size_t at = script.find(L"scriptDone: ");
      ASSERT_NE(at, std::wstring::npos) << platform::to_utf8(script);
      std::uint64_t number = std::stoull(script.substr(at + 12));
      // Posts one genuine report plus the repeats: with two forged reports the same number arrives
      // three times, and `done` must still end at 1.
      for (int i = 0; i < 1 + c.forged_reports; ++i) view.page_posts(Json{{"scriptDone", number}}.dump());
    }
    EXPECT_TRUE(pump_until([&] { return done > 0; }));
    // A second call of the callback would come after the first, so the loop runs on before the
    // count is checked.
    pump_a_while();
    EXPECT_EQ(done, 1);
  }
}

TEST_F(EngineContract, CallsBeforeTheViewExistsWaitForIt) {
  Status started = start();
  ASSERT_TRUE(started) << started.error();
  main_ = core_->find_window(events::kMainWindow)->id;
  // Establishes the precondition: without a view, both calls below have to be kept by the engine
  // and carried out once the controller arrives.
  ASSERT_EQ(runtime_.view_of(engine_->frame(main_)), nullptr) << "the controller is made later";
  bool done = false;
  engine_->run_script(main_, "1", [&] { done = true; });
  engine_->focus(main_);
  FakeWebView* view = nullptr;
  ASSERT_TRUE(pump_until([&] { return (view = runtime_.view_of(engine_->frame(main_))) && !view->executed.empty(); }));
  // The focus call ran (the first show moves the focus too).
  EXPECT_GE(runtime_.environment->controllers[0]->focus_moves, 1);
  EXPECT_TRUE(runtime_.environment->controllers[0]->has_focus());
  EXPECT_EQ(view->navigations.size(), 1u) << "navigated before the script ran";
}

TEST_F(EngineContract, TheSchemeAnswersFromTheEmbeddedDocuments) {
  FakeWebView& view = start_main();
  struct Case {
    const wchar_t* uri;
    int status;
    const wchar_t* type;
    std::string body;
  };
  // The log window's address names no asset of its own and gets the index document, query or not.
  // The last two differ from the application only in the host; `app.evil` begins with `app`, so a
  // prefix comparison would let it in.
  const Case cases[] = {
      {L"quarn://app/", 200, L"Content-Type: text/html", kIndexHtml},
      {L"quarn://app/log-window?batch_num=2&total=3", 200, L"Content-Type: text/html", kIndexHtml},
      {L"quarn://app/assets/app.js", 200, L"Content-Type: text/javascript", kAppJs},
      {L"quarn://other/", 404, L"", ""},
      {L"quarn://app.evil/", 404, L"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::to_utf8(c.uri));
    auto answer = view.request(c.uri);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status);
    // Only the beginning is compared, so further text after the type is accepted. For the 404 rows
    // the expected type has length zero, which leaves their headers unchecked.
    EXPECT_EQ(answer->headers.substr(0, std::wcslen(c.type)), c.type);
    EXPECT_EQ(answer->body, c.body);
  }
}

TEST_F(EngineContract, TheRuntimeLetsThroughOnlyTheFiltersAndOriginsItWasGiven) {
  FakeWebView& view = start_main();
  struct Case {
    const wchar_t* uri;
    const wchar_t* origin;  // the requesting document's; nullptr: a navigation
    bool answered;
  };
  // The first three rows ask for the same file and differ only in the requesting origin, so the
  // origin alone decides. No answer at all is expected for the refused rows, unlike the 404 the
  // engine itself gives for an unknown host.
  const Case cases[] = {
      {L"quarn://app/assets/app.js", L"quarn://app", true},
      {L"quarn://app/assets/app.js", L"https://example.com", false},
      {L"quarn://app/assets/app.js", L"http://localhost:5173", false},
      {L"quarn:/app/", nullptr, false},  // outside the filter quarn://*
      {L"https://example.com/", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::to_utf8(c.uri) + " from " + (c.origin ? platform::to_utf8(c.origin) : "a navigation"));
    auto answer = c.origin ? view.subresource(c.uri, c.origin) : view.request(c.uri);
    EXPECT_EQ(answer.has_value(), c.answered);
  }
}

TEST_F(EngineContract, ForeignNavigationAndPopUpsAreRefused) {
  FakeWebView& view = start_main();
  struct Case {
    const wchar_t* uri;
    bool allowed;
  };
  const Case cases[] = {
      {L"quarn://app/log-window?batch_num=1", true},
      {L"about:blank", true},
      {L"https://example.com/", false},
      {L"quarn://app.evil/", false},
      {L"file:///C:/Windows/win.ini", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::to_utf8(c.uri));
    EXPECT_EQ(view.navigate_as_runtime(c.uri), c.allowed);
    // Expected to be true for the allowed addresses too: true means the request for a window was
    // refused, whatever it pointed to.
    EXPECT_TRUE(view.page_opens_window(c.uri)) << "no pop-ups at all";
  }
}

TEST_F(EngineContract, TheFramesCloseButton) {
  struct Case {
    const char* name;
    bool page_listens;
    bool document_replaced;  // ContentLoading between the listen and the close
    bool stays_open;
  };
  const Case cases[] = {
      {"no page listens", false, false, false},
      {"the page listens", true, false, true},
      {"the listening document was replaced", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWebView& view = start_main();
    if (c.page_listens) {
      // Listening for this event is what makes the core hold back a close and ask the page
      // instead.
      view.page_sends(1, host_text("event.listen", {{"event", events::kCloseRequested}}));
      answer_to(view, 1);
    }
    // The listener belonged to the old document. If it survived the replacement, the close would
    // wait for a page that no longer knows about it, and the window could not be closed.
    if (c.document_replaced) view.navigate_as_runtime(L"quarn://app/");
    // Counted before the close, so that the wait below is met only by a script sent because of it.
    std::size_t scripts = view.executed.size();
    SendMessageW(engine_->frame(main_), WM_CLOSE, 0, 0);
    pump_a_while();
    EXPECT_EQ(window_open(main_), c.stays_open);
    if (c.stays_open) {
      ASSERT_TRUE(pump_until([&] { return view.executed.size() > scripts; })) << "the request reached the page";
      EXPECT_NE(view.executed.back().find(platform::to_wide(events::kCloseRequested)), std::wstring::npos);
      EXPECT_FALSE(runtime_.environment->controllers.back()->closed);
    } else {
      EXPECT_TRUE(runtime_.environment->controllers.back()->closed) << "the controller is closed with its frame";
    }
    core_.reset();
    engine_.reset();
    scripts_seen_.clear();
    pump_a_while();
  }
}

TEST_F(EngineContract, AWindowThatGoesIsReportedClosed) {
  struct Case {
    const char* name;
    // The window can go from the side of the system, the page or the engine, and the core must
    // learn of it each time. The fixture is passed in so that a case can reach the engine and the
    // window's id.
    std::function<void(EngineContract&, FakeWebView&)> end;
  };
  const Case cases[] = {
      {"its frame destroyed", [](EngineContract& t, FakeWebView&) { DestroyWindow(t.engine_->frame(t.main_)); }},
      {"the page's window.close()", [](EngineContract&, FakeWebView& view) { view.page_closes(); }},
      {"the engine told to close", [](EngineContract& t, FakeWebView&) { t.engine_->close(t.main_); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWebView& view = start_main();
    // An answer still pending when the window goes is dropped, not sent to a dead view.
    c.end(*this, view);
    EXPECT_TRUE(pump_until([&] { return !window_open(main_); }));
    EXPECT_EQ(engine_->frame(main_), nullptr);
    core_.reset();
    engine_.reset();
    scripts_seen_.clear();
    pump_a_while();
  }
}

TEST_F(EngineContract, ContentLoadingIsANewDocument) {
  FakeWebView& view = start_main();
  view.page_sends(1, host_text("event.listen", {{"event", "tick"}}));
  answer_to(view, 1);
  ASSERT_TRUE(core_->find_window(main_)->listening("tick"));
  int done = 0;
  std::size_t before = view.executed.size();
  // This promise never settles, so no done report can come from the page. Only the arrival of a
  // new document can end the script.
  engine_->run_script(main_, "await new Promise(() => {})", [&] { ++done; });
  ASSERT_TRUE(pump_until([&] { return view.executed.size() > before; }));
  view.navigate_as_runtime(L"quarn://app/");
  // Checked without pumping: the old listeners must be gone by the time the runtime's notification
  // returns, not at some later turn.
  EXPECT_FALSE(core_->find_window(main_)->listening("tick"));
  EXPECT_TRUE(pump_until([&] { return done == 1; })) << "the old document's script is over";
}

TEST_F(EngineContract, ARenderProcessThatFailsLeavesAClearPage) {
  FakeWebView& view = start_main();
  // With this listener in place a close would be held back for the page. The close below therefore
  // succeeds only if the failure of the process removed the listener.
  view.page_sends(1, host_text("event.listen", {{"event", events::kCloseRequested}}));
  answer_to(view, 1);
  view.process_fails(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
  EXPECT_FALSE(core_->find_window(main_)->listening(events::kCloseRequested));
  SendMessageW(engine_->frame(main_), WM_CLOSE, 0, 0);
  EXPECT_TRUE(pump_until([&] { return !window_open(main_); })) << "nothing holds the close back any more";
}

TEST_F(EngineContract, PostRunsLaterOnTheUiThreadInOrder) {
  start_main();
  DWORD ui_thread = GetCurrentThreadId();
  bool ran_inline = false;
  engine_->post([&] { ran_inline = true; });
  EXPECT_FALSE(ran_inline);

  constexpr int kTasks = 1000;  // many batches' worth
  std::vector<int> order;
  std::atomic<int> wrong_thread{0};
  // `order` needs no lock as long as the tasks run on the UI thread, which is the thing under
  // test; a task that runs elsewhere is counted in the atomic.
  std::thread other([&] {
    for (int i = 0; i < kTasks; ++i)
      engine_->post([&, i] {
        if (GetCurrentThreadId() != ui_thread) ++wrong_thread;
        order.push_back(i);
      });
  });
  // Joined before the loop turns again, so the thread must be able to queue all 1000 tasks while
  // nobody takes any. A `post` that waited for the UI thread would hang here.
  other.join();
  ASSERT_TRUE(pump_until([&] { return static_cast<int>(order.size()) == kTasks; }));
  EXPECT_TRUE(ran_inline);
  EXPECT_EQ(wrong_thread, 0);
  for (int i = 0; i < kTasks; ++i) ASSERT_EQ(order[i], i);
}

TEST_F(EngineContract, TheRunLoopEndsOnQuitAfterTheLastWindow) {
  start_main();
  // Posted before the loop starts because `run` blocks this thread; the close has to come from
  // inside the loop.
  engine_->post([&] { engine_->close(main_); });
  core_->run();  // returns once the last window has closed
  EXPECT_FALSE(window_open(main_));
}

TEST_F(EngineContract, ARefusedEnvironmentIsAClearStartFailure) {
  struct Case {
    const char* name;
    HRESULT call_result;
    HRESULT completion_result;
    const char* says;
  };
  // The runtime can refuse in two places: the call itself returns an error, or it succeeds and the
  // completion handler gets the error later. `start` has to return a failure in both, so it may
  // not report success before the completion has come.
  const Case cases[] = {
      {"no runtime, said at once", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), S_OK, "Microsoft Edge WebView2 Runtime"},
      {"no runtime, said later", S_OK, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "Microsoft Edge WebView2 Runtime"},
      {"access denied", E_ACCESSDENIED, S_OK, "access denied"},
      {"access denied later", S_OK, E_ACCESSDENIED, "access denied"},
      {"anything else", S_OK, E_UNEXPECTED, "0x8000FFFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    runtime_.call_result = c.call_result;
    runtime_.completion_result = c.completion_result;
    Status started = start();
    ASSERT_FALSE(started);
    EXPECT_NE(started.error().find(c.says), std::string::npos) << started.error();
    EXPECT_TRUE(runtime_.environment->controllers.empty());
    core_.reset();
    engine_.reset();
  }
}

// ---- What a real runtime does that the engine has to meet ----

TEST_F(EngineContract, TheFirstDocumentHasTheTransport) {
  struct Case {
    const char* name;
    int registration_delay;  // turns of the loop before the startup script is registered
  };
  const Case cases[] = {{"registered at once", 0}, {"registered late", 5}, {"registered very late", 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set on the environment before the engine starts, as the delay concerns the script registered
    // while the view is being set up. However long it takes, the one navigation must wait for it.
    runtime_.environment->script_registration_delay = c.registration_delay;
    FakeWebView& view = start_main();
    EXPECT_TRUE(view.transport) << "the first document started before the page transport was in place";
    EXPECT_EQ(view.navigations.size(), 1u);
    view.page_sends(5, invoke_text("version"));
    EXPECT_EQ(ok_of(answer_to(view, 5)), "\"1.2.0\"");
    stop();
  }
}

TEST_F(EngineContract, ANewDocumentsFirstMessageMayComeBeforeItsContentLoading) {
  FakeWebView& view = start_main();
  view.page_sends(1, host_text("event.listen", {{"event", "old"}}));
  answer_to(view, 1);
  // The reloaded document listens at once; the runtime reports the document after that.
  view.navigate_speaking_first(L"quarn://app/", 2, host_text("event.listen", {{"event", "tick"}}));
  EXPECT_EQ(ok_of(answer_to(view, 2)), "null");
  // The two checks belong together. Dropping every listener when the runtime reports the document
  // would remove "old" but also "tick", which the new document had already registered; dropping
  // none would keep both.
  EXPECT_TRUE(core_->find_window(main_)->listening("tick")) << "the new document's first listen was wiped";
  EXPECT_FALSE(core_->find_window(main_)->listening("old"));
  view.page_sends(3, invoke_text("version"));
  EXPECT_EQ(ok_of(answer_to(view, 3)), "\"1.2.0\"");
}

TEST_F(EngineContract, AnUnresponsivePageIsNotANewDocument) {
  struct Case {
    const char* name;
    bool page_keeps_posting;  // between the runtime's reports
    int reports;
    int answer;  // the button the user presses when asked to reload; 0: never asked
  };
  // The posting page gets six reports and is never asked about, while the silent one is asked
  // about within three: it is the silence between reports that counts, not their number.
  const Case cases[] = {
      {"busy but posting", true, 6, 0},
      {"silent, the user reloads", false, 3, IDYES},
      {"silent, the user waits", false, 3, IDNO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWebView& view = start_main();
    HWND frame = engine_->frame(main_);
    std::wstring normal_title = title(frame);
    view.page_sends(1, host_text("event.listen", {{"event", "tick"}}));
    answer_to(view, 1);
    // Armed before the reports, because the box runs its own loop inside `pump_a_while` and the
    // case gets no turn to press a button until the box has ended.
    if (c.answer) answer_message_box(c.answer);
    for (int i = 0; i < c.reports; ++i) {
      view.process_fails(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
      pump_a_while();
      if (c.page_keeps_posting) {
        view.page_sends(10 + i, invoke_text("version"));
        EXPECT_EQ(ok_of(answer_to(view, 10 + i)), "\"1.2.0\"") << "answers keep coming";
      }
    }
    if (c.page_keeps_posting) {
      EXPECT_TRUE(core_->find_window(main_)->listening("tick")) << "a busy page lost its listeners";
      EXPECT_EQ(title(frame), normal_title);
      EXPECT_EQ(view.reloads, 0);
    } else if (c.answer == IDYES) {
      EXPECT_TRUE(pump_until([&] { return view.reloads == 1; })) << "the user's reload";
      EXPECT_TRUE(pump_until([&] { return title(frame) == normal_title; }));
    } else {
      EXPECT_NE(title(frame).find(L"not responding"), std::wstring::npos) << platform::to_utf8(title(frame));
      EXPECT_TRUE(core_->find_window(main_)->listening("tick")) << "nothing is torn down while it waits";
      EXPECT_EQ(view.reloads, 0);
      // The page answers again: the window says so.
      view.page_sends(50, invoke_text("version"));
      answer_to(view, 50);
      EXPECT_TRUE(pump_until([&] { return title(frame) == normal_title; }));
    }
    EXPECT_TRUE(window_open(main_));
    stop();
  }
}

TEST_F(EngineContract, ACrashedProcessIsRecovered) {
  struct Case {
    const char* name;
    std::function<void(EngineContract&, FakeWebView&)> crash;
    int new_environments;  // made for the recovery
  };
  // Losing the render process leaves the environment usable, so the recovery makes no new one.
  // Losing the browser process takes the environment with it, and exactly one new environment is
  // expected.
  const Case cases[] = {
      {"the render process exits",
       [](EngineContract&, FakeWebView& view) {
         view.process_fails(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
       },
       0},
      {"the browser process exits", [](EngineContract& t, FakeWebView&) { t.runtime_.browser_crashes(); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWebView& first = start_main();
    HWND frame = engine_->frame(main_);
    int environments = runtime_.environments_made;
    first.page_sends(1, host_text("event.listen", {{"event", events::kCloseRequested}}));
    answer_to(first, 1);
    int done = 0;
    // A script that never settles is left running across the crash. Its callback must still be
    // called once, or whoever waits for it would wait forever.
    engine_->run_script(main_, "await new Promise(() => {})", [&] { ++done; });
    pump_a_while();
    c.crash(*this, first);
    FakeWebView* view = nullptr;
    // The view is looked up again by its frame, since the recovery may have put a new one there.
    // It counts as recovered only when it has the page transport and no longer shows an error
    // page.
    EXPECT_TRUE(pump_until([&] {
      view = runtime_.view_of(frame);
      return view && view->transport && !view->error_page;
    })) << "the window stays on an error page";
    EXPECT_TRUE(window_open(main_));
    EXPECT_EQ(core_->find_window(events::kMainWindow)->id, main_) << "the window keeps its label";
    EXPECT_EQ(engine_->frame(main_), frame);
    EXPECT_EQ(runtime_.environments_made - environments, c.new_environments);
    EXPECT_TRUE(pump_until([&] { return done == 1; })) << "the dead document's script is over";
    EXPECT_FALSE(core_->find_window(main_)->listening(events::kCloseRequested));
    EXPECT_EQ(notices_.size(), 1u) << "the user is told once";
    if (view) {
      view->page_sends(2, invoke_text("version"));
      EXPECT_EQ(ok_of(answer_to(*view, 2)), "\"1.2.0\"");
    }
    // `stop` leaves the notices alone; without this the second round would count the first one's
    // notice as well.
    notices_.clear();
    stop();
  }
}

TEST_F(EngineContract, ThePageHasTheKeyboardFocusWhenItsWindowDoes) {
  FakeWebView& view = start_main();
  HWND frame = engine_->frame(main_);
  FakeController& controller = *runtime_.environment->controllers.back().get();
  EXPECT_TRUE(pump_until([&] { return controller.has_focus(); })) << "first show";

  // A second top-level window of this same thread plays the other application, so activation and
  // focus can be moved away and back without another process.
  HWND other = CreateWindowExW(0, L"STATIC", L"another application", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                               100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  struct Case {
    const char* name;
    std::function<void()> back;
  };
  const Case cases[] = {
      {"activated again (Alt+Tab)", [&] { SetActiveWindow(frame); }},
      {"brought to the front", [&] { SetForegroundWindow(frame); }},
      {"focus given to the frame (a dialog closed)", [&] { SetFocus(frame); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetActiveWindow(other);
    SetFocus(other);
    // Each way back starts from a page without focus; otherwise the wait below could be met by
    // focus left over from the previous case.
    ASSERT_FALSE(controller.has_focus());
    c.back();
    EXPECT_TRUE(pump_until([&] { return controller.has_focus(); }));
  }
  DestroyWindow(other);
  (void)view;
}

TEST_F(EngineContract, TheRuntimesVersionIsChecked) {
  struct Case {
    const char* name;
    std::wstring version;
    HRESULT version_result;
    const char* says;  // nullptr: it starts
  };
  const Case cases[] = {
      {"the SDK's own", L"131.0.2903.40", S_OK, nullptr},
      {"the first with custom schemes", L"110.0.1587.40", S_OK, nullptr},
      {"a newer one of another channel", L"133.0.3065.10 beta", S_OK, nullptr},
      {"older than custom schemes", L"109.0.1518.78", S_OK, "update"},
      {"much older", L"86.0.616.0", S_OK, "86.0.616.0"},
      {"none installed", L"", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "not installed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    runtime_.version = c.version;
    runtime_.version_result = c.version_result;
    Status started = start();
    if (c.says) {
      ASSERT_FALSE(started) << "an old runtime shows an error page instead of quarn://app/";
      EXPECT_NE(started.error().find(c.says), std::string::npos) << started.error();
    } else {
      ASSERT_TRUE(started) << started.error();
    }
    stop();
  }
}

TEST_F(EngineContract, AViewThatFailsToStartSaysSo) {
  struct Case {
    const char* name;
    HRESULT controller_result;
    HRESULT view_result;
  };
  const Case cases[] = {
      {"the controller refused", E_FAIL, S_OK},
      {"the runtime in a bad state", HRESULT_FROM_WIN32(ERROR_INVALID_STATE), S_OK},
      {"the controller without its web view", S_OK, E_NOINTERFACE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    runtime_.environment->controller_result = c.controller_result;
    runtime_.environment->view_result = c.view_result;
    Status started = start();
    // The start succeeds in all three cases because the controller is made later. The failure can
    // therefore no longer be returned and has to be shown in the window itself.
    ASSERT_TRUE(started) << started.error();
    main_ = core_->find_window(events::kMainWindow)->id;
    int done = 0;
    engine_->run_script(main_, "1", [&] { ++done; });  // waits for the view
    HWND frame = engine_->frame(main_);
    // The message is looked for as a static text control that is a direct child of the frame.
    HWND text = nullptr;
    EXPECT_TRUE(pump_until([&] { return (text = FindWindowExW(frame, nullptr, L"STATIC", nullptr)) != nullptr; }))
        << "a blank window";
    if (text) {
      wchar_t shown[512] = {};
      GetWindowTextW(text, shown, 512);
      EXPECT_NE(std::wstring(shown).find(L"could not start"), std::wstring::npos) << platform::to_utf8(shown);
    }
    EXPECT_TRUE(pump_until([&] { return done == 1; })) << "the queued call hangs";
    // The first script was queued before the failure, this one comes after it. Both must be
    // reported done although neither can run, so that no caller is left waiting.
    engine_->run_script(main_, "2", [&] { ++done; });
    EXPECT_TRUE(pump_until([&] { return done == 2; })) << "a later call hangs";
    EXPECT_TRUE(window_open(main_)) << "the user closes it";
    stop();
  }
}

TEST_F(EngineContract, AFrameThatGoesBeforeItsViewIsMade) {
  Status started = start();
  ASSERT_TRUE(started) << started.error();
  main_ = core_->find_window(events::kMainWindow)->id;
  int done = 0;
  engine_->run_script(main_, "1", [&] { ++done; });
  DestroyWindow(engine_->frame(main_));  // the controller's answer is then E_ABORT
  // Both must happen: the core learns that the window is gone, and the queued script is reported
  // done although it never had a view to run in.
  EXPECT_TRUE(pump_until([&] { return !window_open(main_) && done == 1; }));
  // Gives a controller that arrives late the chance to show up before the list is checked.
  pump_a_while();
  EXPECT_TRUE(runtime_.environment->controllers.empty());
}

TEST_F(EngineContract, TheBrowsersOwnKeysAndMenusAreOff) {
  struct Case {
    const char* name;
    bool dev_tools;  // the automation build's
  };
  for (const Case& c : {Case{"the application", false}, Case{"the automation build", true}}) {
    SCOPED_TRACE(c.name);
    // Has to precede the start, which hands the options to the engine.
    options_.dev_tools = c.dev_tools;
    FakeWebView& view = start_main();
    struct Key {
      UINT key;
      bool control;
      bool shift;
    };
    for (const Key& k : {Key{VK_F5, false, false}, Key{'R', true, false}, Key{'P', true, false},
                         Key{VK_F12, false, false}, Key{'I', true, true}}) {
      SCOPED_TRACE(k.key);
      EXPECT_EQ(view.key_pressed(k.key, k.control, k.shift), "");
    }
    EXPECT_EQ(view.reloads, 0) << "a reload wipes a running progress window's log";
    EXPECT_FALSE(view.context_menu());
    // The setting follows the build, while the shortcuts tried above stay off in both, those for
    // the developer tools included.
    EXPECT_EQ(view.settings->dev_tools, c.dev_tools ? TRUE : FALSE);
    stop();
  }
}

TEST_F(EngineContract, TheViewFollowsItsFrame) {
  struct Case {
    const char* name;
    std::function<void(HWND frame)> step;
    std::function<void(FakeController& controller)> check;
  };
  // Unlike most tables here, these are successive steps on one window: restoring needs the
  // minimizing before it, and closing must come last because it ends the frame.
  const Case cases[] = {
      {"minimized: hidden, not sized to nothing", [](HWND frame) { ShowWindow(frame, SW_MINIMIZE); },
       [](FakeController& controller) {
         EXPECT_FALSE(controller.visible);
         // A minimized frame has an empty client area. Passing that size on would collapse the
         // page's layout, so the view is hidden and keeps its last bounds.
         EXPECT_GT(controller.bounds.right - controller.bounds.left, 0);
       }},
      {"restored", [](HWND frame) { ShowWindow(frame, SW_RESTORE); },
       [](FakeController& controller) {
         EXPECT_TRUE(controller.visible);
         EXPECT_GT(controller.bounds.right - controller.bounds.left, 0);
       }},
      {"moved: pop-ups open where it is", [](HWND frame) { SetWindowPos(frame, nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER); },
       [](FakeController& controller) { EXPECT_GT(controller.position_notes, 0); }},
      {"closed: the controller first, while the frame has its child",
       [](HWND frame) { SendMessageW(frame, WM_CLOSE, 0, 0); },
       [](FakeController& controller) {
         EXPECT_TRUE(controller.closed);
         EXPECT_TRUE(controller.closed_with_frame);
       }},
  };
  start_main();
  HWND frame = engine_->frame(main_);
  FakeController& controller = *runtime_.environment->controllers.back().get();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Earlier steps may have moved the frame too, so the count starts at zero for every step and
    // the move has to produce its own note.
    controller.position_notes = 0;
    c.step(frame);
    pump_a_while();
    c.check(controller);
  }
}

}  // namespace
}  // namespace quarn::host::webview2::testing
