// The engine-neutral window host core driven through a recording engine: the bridge to
// the dispatcher, event fan-out, close requests and the windows' lives.
#include "host/host_core.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "bridge/events.h"
#include "host_core_fixture.h"

namespace quarn::host::testing {
namespace {

using Bridge = HostCoreFixture;
using Events = HostCoreFixture;
using CloseRequests = HostCoreFixture;
using Windows = HostCoreFixture;

TEST_F(Bridge, AnswersInvocationsWithTheCommandsAnswerAsJsonTextInMemberOrder) {
  struct Case {
    const char* cmd;
    const char* args;
    const char* value;  // JSON text, or nullptr for an error
    const char* error;
  };
  // Values are compared as text, so the echo case also fails if members are reordered: zeta must
  // stay before alpha. Command names respect letter case, which is why Version is not found.
  const Case cases[] = {
      {"version", "{}", R"("1.2.0")", nullptr},
      {"echo", R"({"zeta":1,"alpha":{"K2":{},"B":[]},"mid":null})", R"({"zeta":1,"alpha":{"K2":{},"B":[]},"mid":null})",
       nullptr},
      {"Version", "{}", nullptr, "command Version not found"},
  };
  for (const Case& c : cases) {
    auto answer = invoke(c.cmd, Json::parse(c.args));
    if (c.value) {
      EXPECT_EQ(answer->value.value_or("(none)"), c.value) << c.cmd;
    } else {
      EXPECT_EQ(answer->error.value_or("(none)"), c.error) << c.cmd;
    }
    // Counts the answers, since a second one would not show in the value.
    EXPECT_EQ(answer->answers, 1) << c.cmd;
  }
}

TEST_F(Bridge, RefusesWhatIsNotAWireMessageWithoutRunningAnything) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "unsupported message: not an object"},
      {R"("count")", "unsupported message: not an object"},
      {R"({"cmd":"count"})", "unsupported message: kind is missing"},
      {R"({"kind":"invoke","cmd":"count","args":[1]})", "invoke count: args must be an object"},
  };
  for (const auto& [text, error] : cases) {
    auto answer = wait(post_text(text));
    EXPECT_EQ(answer->error.value_or("(none)"), error) << text;
  }
  pool_.wait_idle();
  EXPECT_EQ(commands_run, 0);
}

TEST_F(Bridge, AnswersOnlyPagesOfTheApplication) {
  for (const char* page : {"https://example.invalid/", "quarn://app.evil/", "quarn://app@evil/", "about:blank", ""}) {
    auto answer = wait(post_text(R"({"kind":"invoke","cmd":"count"})", kMain, page));
    EXPECT_EQ(answer->error.value_or("(none)"), "the bridge is not available to this page") << page;
  }
  pool_.wait_idle();
  EXPECT_EQ(commands_run, 0);
  auto answer = post_text(R"({"kind":"invoke","cmd":"count"})", kMain, "quarn://app/log-window?batch_num=2");
  EXPECT_TRUE(engine.run_until([&] { return answer->answered(); }));
  EXPECT_EQ(commands_run, 1);
}

TEST_F(Events, ReachOnlyTheWindowsListeningForThemInEmissionOrder) {
  WindowId logs = open_window("burn_logs");
  // Listens are counted: two listens and one unlisten still listen.
  host_value("event.listen", {{"event", "ping"}});
  host_value("event.listen", {{"event", "ping"}});
  host_value("event.unlisten", {{"event", "ping"}});
  host_value("event.listen", {{"event", "ping"}}, logs);

  // Emitted in one turn of the event loop: one batch.
  std::vector<std::shared_ptr<PageAnswer>> emits;
  emits.reserve(5);
  for (int i = 0; i < 3; ++i) emits.push_back(host("event.emit", {{"event", "ping"}, {"payload", i}}));
  emits.push_back(host("event.emit", {{"event", "ping"}, {"payload", "to logs"}, {"target", "burn_logs"}}));
  emits.push_back(host("event.emit", {{"event", "ping"}, {"payload", "to nobody"}, {"target", "gone"}}));
  emits.push_back(host("event.emit", {{"event", "not-listened"}, {"payload", 1}}));
  engine.run_posted();
  for (const auto& emit : emits) EXPECT_EQ(emit->value.value_or("(none)"), "null");

  const std::vector<Json> to_main{{"ping", 0}, {"ping", 1}, {"ping", 2}};
  EXPECT_EQ(delivered(kMain), to_main);
  std::vector<Json> to_logs = to_main;
  to_logs.push_back({"ping", "to logs"});
  EXPECT_EQ(delivered(logs), to_logs);
  // One batch, one script of events per window.
  EXPECT_EQ(event_scripts(kMain), 1u);
  EXPECT_EQ(event_scripts(logs), 1u);

  host_value("event.unlisten", {{"event", "ping"}});
  host_value("event.emit", {{"event", "ping"}, {"payload", "late"}});
  engine.run_posted();
  EXPECT_EQ(delivered(kMain), to_main);
  to_logs.push_back({"ping", "late"});
  EXPECT_EQ(delivered(logs), to_logs);
}

TEST_F(Events, EmittedByACommandReachThePageBeforeItsAnswer) {
  host_value("event.listen", {{"event", "tick"}});
  // Drops the actions of opening the window and of the listen, so that front() below is the first
  // thing the invocation caused.
  engine.actions.clear();
  auto answer = invoke("tick_twice");
  EXPECT_EQ(answer->value.value_or(""), R"("done")");
  EXPECT_EQ(delivered(kMain), (std::vector<Json>{{"tick", 1}, {"tick", 2}}));
  ASSERT_GE(engine.actions.size(), 2u);
  // The 1 is the window's id. Both ticks travel in a script that is handed to the page before the
  // answer is given.
  EXPECT_EQ(engine.actions.front(), "script 1");
  EXPECT_EQ(engine.actions.back(), "answer");
}

// Scripts hold at most 1 MiB of events (and a few hundred bytes of their own).
TEST_F(Events, AFloodIsDeliveredInPiecesWithoutLosingOrder) {
  constexpr int kLines = 5000;
  host_value("event.listen", {{"event", "line"}});
  const std::string line(1000, 'x');
  for (int i = 0; i < kLines; ++i) core->send_event("line", line + std::to_string(i), std::nullopt);
  engine.run_posted();
  std::vector<Json> events = delivered(kMain);
  ASSERT_EQ(events.size(), std::size_t{kLines});
  for (int i = 0; i < kLines; ++i) ASSERT_EQ(events[i][1], line + std::to_string(i));
  // 5000 lines of at least 1000 characters are more than 5,000,000 characters, and four scripts of
  // 1,048,576 hold only 4,194,304, so at least five are needed.
  EXPECT_GE(engine.scripts.size(), 5u);
  for (const auto& [id, script] : engine.scripts) EXPECT_LT(script.size(), 1024u * 1024 + 1024);
}

// A flood must not keep a page from drawing: the page gets one script of events at a time,
// and the next, when it has run that one, carries everything that arrived meanwhile.
TEST_F(Events, APageRunsOneScriptOfEventsAtATimeAndTheNextCarriesWhatArrivedMeanwhile) {
  WindowId logs = open_window("burn_logs");
  host_value("event.listen", {{"event", "line"}});
  host_value("event.listen", {{"event", "line"}}, logs);
  // From here on the engine takes scripts but reports them as finished only when finish_scripts is
  // called, like a page that is busy.
  engine.hold_scripts = true;
  // delivered() reads the recorded scripts, so clearing them also restarts the counts and the
  // lists of events.
  engine.scripts.clear();

  for (int batch = 0; batch < 3; ++batch) {
    core->send_event("line", batch, std::nullopt);
    // Running the posted work inside the loop makes each event a batch of its own; a single run
    // after the loop would put all three into one script.
    engine.run_posted();
  }
  // One script per window is out; batches 1 and 2 wait for it.
  EXPECT_EQ(engine.scripts.size(), 2u);
  EXPECT_EQ(delivered(kMain), (std::vector<Json>{{"line", 0}}));

  EXPECT_EQ(engine.finish_scripts(), 2u);
  EXPECT_EQ(engine.scripts.size(), 4u);
  const std::vector<Json> all{{"line", 0}, {"line", 1}, {"line", 2}};
  EXPECT_EQ(delivered(kMain), all);
  EXPECT_EQ(delivered(logs), all);

  // Nothing is left over: finishing sends nothing more.
  EXPECT_EQ(engine.finish_scripts(), 2u);
  engine.run_posted();
  EXPECT_EQ(engine.scripts.size(), 4u);
}

TEST_F(Events, AnAnswerReachesItsPageRightAfterTheEventsEmittedBeforeIt) {
  host_value("event.listen", {{"event", "tick"}});
  engine.hold_scripts = true;
  core->send_event("tick", 0, std::nullopt);
  engine.run_posted();  // the page has this script and has not finished it
  engine.actions.clear();

  // The page runs one script at a time: an answer waits for the one it runs.
  auto echoed = post_text(R"({"kind":"invoke","cmd":"echo","args":{"x":1}})");
  pool_.wait_idle();
  engine.run_posted();
  EXPECT_FALSE(echoed->answered());

  // Ticks 1 and 2 wait for that script; the answer that follows them waits with them.
  auto answer = post_text(R"({"kind":"invoke","cmd":"tick_twice"})");
  pool_.wait_idle();
  engine.run_posted();
  EXPECT_FALSE(answer->answered());
  core->send_event("tick", 3, std::nullopt);  // after the answer: a script of its own
  engine.run_posted();

  engine.actions.clear();
  engine.finish_scripts();
  EXPECT_TRUE(echoed->answered());
  EXPECT_EQ(engine.actions, (std::vector<std::string>{"script 1", "answer"}));
  engine.finish_scripts();
  EXPECT_EQ(answer->value.value_or(""), R"("done")");
  EXPECT_EQ(delivered(kMain), (std::vector<Json>{{"tick", 0}, {"tick", 1}, {"tick", 2}}));
  EXPECT_EQ(engine.actions, (std::vector<std::string>{"script 1", "answer", "script 1", "answer"}));
  engine.finish_scripts();
  EXPECT_EQ(delivered(kMain), (std::vector<Json>{{"tick", 0}, {"tick", 1}, {"tick", 2}, {"tick", 3}}));
  EXPECT_EQ(engine.actions, (std::vector<std::string>{"script 1", "answer", "script 1", "answer", "script 1"}));
}

TEST_F(Events, ScriptsOfAWindowThatWentOrChangedItsDocumentAreDropped) {
  WindowId logs = open_window("burn_logs");
  host_value("event.listen", {{"event", "line"}});
  host_value("event.listen", {{"event", "line"}}, logs);
  engine.hold_scripts = true;
  engine.scripts.clear();
  core->send_event("line", 0, std::nullopt);
  engine.run_posted();
  core->send_event("line", 1, std::nullopt);  // waits behind line 0 in both windows
  engine.run_posted();
  auto answer = post_text(R"({"kind":"invoke","cmd":"echo","args":{}})");  // waits behind line 1
  pool_.wait_idle();
  engine.run_posted();
  EXPECT_FALSE(answer->answered());

  replace_document(kMain);
  EXPECT_TRUE(released(answer)) << "an answer for a document that is gone is let go, not kept";
  host_value("window.close", {{"label", "burn_logs"}});
  engine.run_posted();
  ASSERT_EQ(core->find_window(logs), nullptr);
  // The scripts already out finish late; nothing more goes to either page.
  engine.finish_scripts();
  engine.run_posted();
  EXPECT_EQ(delivered(kMain), (std::vector<Json>{{"line", 0}}));
  EXPECT_EQ(delivered(logs), (std::vector<Json>{{"line", 0}}));
  EXPECT_FALSE(answer->answered());

  // The new document listens and gets what comes from now on at once.
  engine.hold_scripts = false;
  engine.finish_scripts();
  host_value("event.listen", {{"event", "line"}});
  core->send_event("line", 2, std::nullopt);
  engine.run_posted();
  EXPECT_EQ(delivered(kMain), (std::vector<Json>{{"line", 0}, {"line", 2}}));
}

TEST_F(Events, ANewDocumentListensForNothing) {
  host_value("event.listen", {{"event", "ping"}});
  // Listens belong to the document, not to the window, so main has none left although it never
  // sent an unlisten.
  core->document_changed(kMain);
  core->send_event("ping", 1, std::nullopt);
  engine.run_posted();
  EXPECT_TRUE(delivered(kMain).empty());
}

TEST_F(CloseRequests, AreReportedOnlyToTheWindowConcernedWhileItsPageListens) {
  WindowId logs = open_window("burn_logs");
  host_value("event.listen", {{"event", events::kCloseRequested}});  // main listens too
  // The result says whether the window's own page was told. Main's listen does not count for the
  // logs window, so nobody was told here.
  EXPECT_FALSE(core->close_requested(logs));

  host_value("event.listen", {{"event", events::kCloseRequested}}, logs);
  EXPECT_TRUE(core->close_requested(logs));
  engine.run_posted();
  EXPECT_EQ(delivered(logs), (std::vector<Json>{{events::kCloseRequested, nullptr}}));
  // Main listens for the same event name and still gets nothing: the report goes to the window
  // being closed and is not fanned out like other events.
  EXPECT_TRUE(delivered(kMain).empty());

  host_value("event.unlisten", {{"event", events::kCloseRequested}}, logs);
  EXPECT_FALSE(core->close_requested(logs));
}

TEST_F(Windows, ANewWindowTakesTheMainWindowsValuesExceptTheMinimumSize) {
  struct Case {
    Json args;
    const char* view;
  };
  const Case cases[] = {
      {{{"label", "a"}}, "view 2 a quarn://app/ 800x600 min 0x0 Quarn"},
      {{{"label", "burn_logs"},
        {"url", "/log-window?batch_num=2&locale=en"},
        {"title", "Logs"},
        {"width", 640.4},
        {"height", 480}},
       "view 3 burn_logs quarn://app/log-window?batch_num=2&locale=en 640x480 min 0x0 Logs"},
      {{{"label", "b"}, {"url", nullptr}, {"title", nullptr}, {"width", nullptr}},
       "view 4 b quarn://app/ 800x600 min 0x0 Quarn"},
  };
  auto last_view = [&] {
    auto found = std::find_if(engine.actions.rbegin(), engine.actions.rend(),
                              [](const std::string& a) { return a.starts_with("view "); });
    return found == engine.actions.rend() ? std::string("(none)") : *found;
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host_value("window.create", c.args), nullptr);
    EXPECT_EQ(last_view(), c.view);
  }
  EXPECT_EQ(host_value("window.exists", {{"label", "burn_logs"}}), true);
  EXPECT_EQ(host_value("window.current", {}, 3), "burn_logs");
}

TEST_F(Windows, CreationIsRefusedForUsedOrEmptyLabelsForeignAddressesAndBadSizes) {
  open_window("burn_logs");
  const std::pair<Json, const char*> cases[] = {
      {{{"label", "burn_logs"}}, "a window with label burn_logs already exists"},
      {{{"label", "main"}}, "a window with label main already exists"},
      {{{"url", "/"}}, "window.create: argument label must be a string"},
      {{{"label", ""}}, "window.create: the label must not be empty"},
      {{{"label", "x"}, {"url", 5}}, "window.create: argument url must be a string"},
      {{{"label", "x"}, {"title", false}}, "window.create: argument title must be a string"},
      {{{"label", "x"}, {"width", 0}}, "window.create: argument width must be a positive number"},
      {{{"label", "x"}, {"height", 1e9}}, "window.create: argument height must be a positive number"},
      {{{"label", "x"}, {"width", "wide"}}, "window.create: argument width must be a positive number"},
  };
  auto views = [&] {
    return std::count_if(engine.actions.begin(), engine.actions.end(),
                         [](const std::string& a) { return a.starts_with("view "); });
  };
  const auto before = views();
  for (const auto& [args, error] : cases) {
    auto answer = ask("window.create", args);
    EXPECT_EQ(answer->error.value_or("(none)"), error) << args.dump();
  }
  auto foreign = ask("window.create", {{"label", "x"}, {"url", "https://example.invalid/"}});
  EXPECT_NE(foreign->error.value_or("").find("not part of the application"), std::string::npos);
  EXPECT_EQ(views(), before) << "a refused window was created";
  EXPECT_EQ(host_value("window.exists", {{"label", "x"}}), false);
}

TEST_F(Windows, ShowFocusAndCloseNeedAnExistingLabel) {
  WindowId logs = open_window("burn_logs");
  for (const char* op : {"window.show", "window.focus", "window.close"}) {
    EXPECT_EQ(ask(op, {{"label", "nope"}})->error.value_or("(none)"), "window nope not found") << op;
    EXPECT_EQ(ask(op, {})->error.value_or("(none)"), std::string(op) + ": argument label must be a string");
  }
  engine.actions.clear();
  host_value("window.show", {{"label", "burn_logs"}});
  host_value("window.focus", {{"label", "burn_logs"}});
  const std::string id = std::to_string(logs);
  EXPECT_EQ(engine.actions,
            (std::vector<std::string>{"show " + id, "script 1", "answer", "focus " + id, "script 1", "answer"}));
}

TEST_F(Windows, CloseAnswersFirstThenClosesAndTheLabelCanBeUsedAgain) {
  WindowId logs = open_window("burn_logs");
  // The page closes its own window: the answer must reach it before the window goes.
  auto answer = ask("window.close", {{"label", "burn_logs"}}, logs);
  EXPECT_EQ(answer->value.value_or(""), "null");
  EXPECT_EQ(engine.actions.back(), "answer");
  engine.run_posted();
  EXPECT_EQ(engine.actions.back(), "close " + std::to_string(logs));
  EXPECT_EQ(host_value("window.exists", {{"label", "burn_logs"}}), false);
  EXPECT_GT(open_window("burn_logs"), logs);
}

TEST_F(Windows, AClosedWindowDropsItsPendingAnswersAndLaterResultsGoNowhere) {
  WindowId logs = open_window("burn_logs");
  auto dialog = host("dialog.open", {}, logs);
  engine.run_posted();
  auto invocation = post_text(R"({"kind":"invoke","cmd":"echo","args":{"a":1}})", logs);
  ASSERT_EQ(engine.dialogs.size(), 1u);
  host("dialog.save", {}, logs);  // its dialog is not shown yet
  core->window_closed(logs);
  EXPECT_TRUE(released(dialog));
  engine.dialogs[0].done({"/tmp/late"});
  pool_.wait_idle();
  engine.run_posted();
  EXPECT_FALSE(dialog->answered());
  EXPECT_EQ(engine.dialogs.size(), 1u) << "a dialog was shown for a window that is gone";
  EXPECT_FALSE(invocation->answered());
  EXPECT_TRUE(released(invocation));
  // The main window goes on.
  EXPECT_EQ(invoke("version")->value.value_or(""), R"("1.2.0")");
}

TEST_F(Windows, TheEventLoopEndsWhenTheLastWindowHasClosed) {
  WindowId logs = open_window("burn_logs");
  core->window_closed(kMain);
  // Main has no special part here: closing it leaves the loop running as long as another window is
  // open.
  EXPECT_NE(engine.actions.back(), "quit");
  core->window_closed(logs);
  EXPECT_EQ(engine.actions.back(), "quit");
}

// The wire itself: messages come as "<document>:<id>:<text>", answers go back as envelopes
// inside the delivery scripts.
using Envelopes = HostCoreFixture;

TEST_F(Envelopes, EachMessageIsAnsweredOnceWithAnEnvelopeCarryingItsId) {
  struct Case {
    const char* message;
    Json envelope;
  };
  // The ok member holds the command's answer as JSON text inside a string, so the version arrives
  // with its own quotes. An error is plain text. The last id has 15 digits and must come back
  // unchanged.
  const Case cases[] = {
      {R"(7:{"kind":"invoke","cmd":"version"})", {{"id", 7}, {"ok", R"("1.2.0")"}}},
      {R"(8:{"kind":"invoke","cmd":"echo","args":{"zeta":1,"alpha":2}})",
       {{"id", 8}, {"ok", R"({"zeta":1,"alpha":2})"}}},
      {R"(9:{"kind":"invoke","cmd":"Version"})", {{"id", 9}, {"error", "command Version not found"}}},
      {R"(10:{"kind":"host","op":"window.current"})", {{"id", 10}, {"ok", R"("main")"}}},
      {R"(11:{"kind":"host","op":"fs.readFile"})",
       {{"id", 11}, {"error", "host operation fs.readFile is not permitted"}}},
      {R"(12:"version")", {{"id", 12}, {"error", "unsupported message: not an object"}}},
      {R"(123456789012345:{"kind":"invoke","cmd":"version"})", {{"id", 123456789012345}, {"ok", R"("1.2.0")"}}},
  };
  std::vector<Json> expected;
  for (const Case& c : cases) {
    post_envelope(c.message);
    expected.push_back(c.envelope);
    // Waits for each answer before the next message is posted, so the envelopes come in the order
    // of the table.
    ASSERT_TRUE(engine.run_until([&] { return envelopes(kMain).size() == expected.size(); })) << c.message;
    EXPECT_EQ(envelopes(kMain).back(), c.envelope) << c.message;
  }
  // Lets anything still under way finish, so that a second answer to an earlier message would show
  // up in the comparison below.
  pool_.wait_idle();
  engine.run_posted();
  EXPECT_EQ(envelopes(kMain), expected) << "an answer came twice";
  EXPECT_EQ(std::count(engine.actions.begin(), engine.actions.end(), "answer"), 0) << "answered outside a script";
}

TEST_F(Envelopes, AMessageWithoutItsDocumentAndIdIsDroppedUnrun) {
  for (const char* message : {
           "",
           R"({"kind":"invoke","cmd":"count"})",
           R"(1:{"kind":"invoke","cmd":"count"})",  // an id alone
           R"(1001:{"kind":"invoke","cmd":"count"})",
           R"(1001::{"kind":"invoke","cmd":"count"})",
           R"(:1:{"kind":"invoke","cmd":"count"})",
           R"(0:1:{"kind":"invoke","cmd":"count"})",
           R"(x1:1:{"kind":"invoke","cmd":"count"})",
           R"(1001:x1:{"kind":"invoke","cmd":"count"})",
           R"(1001:-1:{"kind":"invoke","cmd":"count"})",
           R"(1001:1234567890123456:{"kind":"invoke","cmd":"count"})",
           R"(1234567890123456:1:{"kind":"invoke","cmd":"count"})",
       }) {
    post_raw(message);
  }
  pool_.wait_idle();
  engine.run_posted();
  EXPECT_EQ(commands_run, 0);
  EXPECT_TRUE(engine.scripts.empty());
}

TEST_F(Envelopes, OnlyPagesOfTheApplicationGetAnAnswer) {
  post_envelope(R"(3:{"kind":"invoke","cmd":"count"})", kMain, "https://example.invalid/");
  ASSERT_TRUE(engine.run_until([&] { return !envelopes(kMain).empty(); }));
  // The refusal is sent as an envelope with the sender's id, so the caller gets an error and is
  // not left waiting.
  EXPECT_EQ(envelopes(kMain), (std::vector<Json>{{{"id", 3}, {"error", "the bridge is not available to this page"}}}));
  EXPECT_EQ(commands_run, 0);
}

TEST_F(Envelopes, AnAnswerComesAfterTheEventsBeforeItAndBeforeTheEventsAfterIt) {
  post_envelope(R"(1:{"kind":"host","op":"event.listen","args":{"event":"tick"}})");
  // Lets the listen's own answer, envelope 1, go out before scripts are held. It is the one
  // envelope counted further down.
  engine.run_posted();
  engine.hold_scripts = true;
  core->send_event("tick", 0, std::nullopt);
  engine.run_posted();  // the page has this script and has not finished it

  post_envelope(R"(2:{"kind":"invoke","cmd":"tick_twice"})");
  pool_.wait_idle();
  engine.run_posted();
  core->send_event("tick", 3, std::nullopt);
  engine.run_posted();
  EXPECT_EQ(envelopes(kMain).size(), 1u) << "the answer overtook the script the page is running";

  while (engine.finish_scripts() > 0) engine.run_posted();
  // Answer 2 stands between ticks 2 and 3, the place in the stream where the command ended.
  const std::vector<Json> expected{{{"id", 1}, {"ok", "null"}},      {"tick", 0}, {"tick", 1}, {"tick", 2},
                                   {{"id", 2}, {"ok", R"("done")"}}, {"tick", 3}};
  EXPECT_EQ(arrivals(kMain), expected);
}

TEST_F(Envelopes, AnAnswerForADocumentThatWasReplacedOrAWindowThatClosedIsDropped) {
  WindowId logs = open_window("burn_logs");
  engine.run_posted();
  engine.scripts.clear();
  post_envelope(R"(1:{"kind":"host","op":"dialog.open"})");
  post_envelope(R"(2:{"kind":"host","op":"dialog.save"})", logs);
  engine.run_posted();
  ASSERT_EQ(engine.dialogs.size(), 2u);

  replace_document(kMain);
  core->window_closed(logs);
  engine.dialogs[0].done({"/a.img"});
  engine.dialogs[1].done({"/b.txt"});
  engine.run_posted();
  EXPECT_TRUE(envelopes(kMain).empty());

  // The new document is answered.
  post_envelope(R"(1:{"kind":"host","op":"window.current"})");
  engine.run_posted();
  EXPECT_EQ(envelopes(kMain), (std::vector<Json>{{{"id", 1}, {"ok", R"("main")"}}}));
}

// Every message names its document: a new document is known by its first message, also
// when the engine reports it only later (WebView2 does not order its web messages with its
// navigation events).
using Documents = HostCoreFixture;

TEST_F(Documents, ANewDocumentKeepsWhatItAskedWhetherItsFirstMessageComesBeforeOrAfterTheEnginesReport) {
  for (bool report_first : {true, false}) {
    SCOPED_TRACE(report_first ? "the engine reports first" : "the page speaks first");
    WindowId window = open_window(report_first ? "first" : "second");
    engine.run_posted();  // its first document starts
    host_value("event.listen", {{"event", "ping"}}, window);
    host_value("event.listen", {{"event", events::kCloseRequested}}, window);
    auto dialog = host("dialog.open", {}, window);
    engine.run_posted();
    ASSERT_FALSE(engine.dialogs.empty());

    next_document(window);
    if (report_first) core->document_changed(window);
    auto listened = host("event.listen", {{"event", "ping"}}, window);
    if (!report_first) core->document_changed(window);
    EXPECT_EQ(wait(listened)->value.value_or("(none)"), "null");

    EXPECT_FALSE(core->close_requested(window)) << "the old document still holds the close requests";
    engine.dialogs.back().done({"/late.img"});
    core->send_event("ping", report_first, std::nullopt);
    engine.run_posted();
    EXPECT_FALSE(dialog->answered());
    EXPECT_TRUE(released(dialog));
    EXPECT_EQ(delivered(window), (std::vector<Json>{{"ping", report_first}}));
    // The old document's listen was dropped, not counted with the new one's.
    host_value("event.unlisten", {{"event", "ping"}}, window);
    core->send_event("ping", "after", std::nullopt);
    engine.run_posted();
    EXPECT_EQ(delivered(window), (std::vector<Json>{{"ping", report_first}}));
  }
}

TEST_F(Documents, AMessageOfAReplacedDocumentIsDroppedUnrunAndChangesNothing) {
  EXPECT_EQ(host_value("window.current"), "main");  // the first document speaks
  std::uint64_t old = next_document(kMain);
  host_value("event.listen", {{"event", "ping"}});  // the new document speaks before its report
  const std::string stale = std::to_string(old) + ":77:";
  post_raw(stale + R"({"kind":"invoke","cmd":"count"})");
  post_raw(stale + R"({"kind":"host","op":"event.unlisten","args":{"event":"ping"}})");
  core->document_changed(kMain);  // the engine's late report of the new document
  pool_.wait_idle();
  engine.run_posted();
  EXPECT_EQ(commands_run, 0);

  core->send_event("ping", 1, std::nullopt);
  engine.run_posted();
  EXPECT_EQ(delivered(kMain), (std::vector<Json>{{"ping", 1}}));
  for (const Json& envelope : envelopes(kMain)) EXPECT_NE(envelope.at("id"), 77) << envelope.dump();
}

TEST(HostCoreStart, FailsWithoutAWindowOrWhenTheEngineCannotStart) {
  WorkerPool pool(1);
  Dispatcher dispatcher(pool);
  RecordingEngine engine;

  // Works on its own copy of the configuration, so removing the windows does not affect the second
  // core below.
  HostConfig none = HostCoreFixture::config();
  none.windows.clear();
  auto without_window = std::make_shared<HostCore>(none, dispatcher, engine, engine);
  Status started = without_window->start();
  EXPECT_FALSE(started);
  EXPECT_EQ(started.error(), "no window is configured");

  engine.start_error = "cannot open the display";
  auto without_display = std::make_shared<HostCore>(HostCoreFixture::config(), dispatcher, engine, engine);
  started = without_display->start();
  EXPECT_FALSE(started);
  EXPECT_EQ(started.error(), "cannot open the display");
  // The engine served both attempts, so the empty list shows that neither of them got as far as
  // opening a window.
  EXPECT_TRUE(engine.actions.empty()) << "a window was opened";
}

}  // namespace
}  // namespace quarn::host::testing
