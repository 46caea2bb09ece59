// The host facilities a page may ask for: argument errors, dialogs, notifications, paths,
// and the automation build's extra facilities.
#include "host/host_operations.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "host/automation_engine.h"
#include "host_core_fixture.h"
#include "platform/paths.h"

namespace quarn::host::testing {
namespace {

using HostOperationsTest = HostCoreFixture;
using Dialogs = HostCoreFixture;

TEST_F(HostOperationsTest, RefusesEveryOperationNotInTheTable) {
  for (const char* op : {"shell.open", "process.exit", "window.toggleDevtools", "fs.readFile", "notification.list",
                         "dialog.preset", "Window.Current", ""}) {
    EXPECT_EQ(ask(op)->error.value_or("(none)"), std::string("host operation ") + op + " is not permitted");
  }
}

TEST_F(HostOperationsTest, RefusesArgumentsOfTheWrongKindNamingOperationAndArgument) {
  const std::tuple<const char*, Json, const char*> cases[] = {
      {"event.listen", Json::object(), "event.listen: argument event must be a string"},
      {"event.unlisten", {{"event", nullptr}}, "event.unlisten: argument event must be a string"},
      {"event.emit", {{"payload", 1}}, "event.emit: argument event must be a string"},
      {"event.emit", {{"event", "a"}, {"target", 5}}, "event.emit: argument target must be a string"},
      {"window.exists", {{"label", 1}}, "window.exists: argument label must be a string"},
      {"path.join", {{"parts", {"a", 3}}}, "path.join: argument parts must be a list of strings"},
      {"path.join", {{"parts", "a/b"}}, "path.join: argument parts must be a list of strings"},
      {"path.join", Json::object(), "path.join: argument parts must be a list of strings"},
      {"dialog.open", {{"filters", "img"}}, "dialog.open: argument filters must be a list"},
      {"dialog.save", {{"suggestedName", 5}}, "dialog.save: argument suggestedName must be a string"},
      {"dialog.save", {{"filters", Json::object()}}, "dialog.save: argument filters must be a list"},
      {"notification.show", {{"body", "b"}}, "notification.show: argument title must be a string"},
      {"notification.show", {{"title", "t"}, {"body", 5}}, "notification.show: argument body must be a string"},
  };
  for (const auto& [op, args, error] : cases) {
    EXPECT_EQ(ask(op, args)->error.value_or("(none)"), error) << op << " " << args.dump();
  }
  EXPECT_TRUE(engine.dialogs.empty());
  EXPECT_TRUE(engine.notifications.empty());
}

TEST_F(HostOperationsTest, AnswersTheCallersLabelJoinedPathsAndThePlatform) {
  EXPECT_EQ(host_value("window.current"), "main");
  // With the platform's separator ("/tmp/images\\boot.img" on Windows).
  EXPECT_EQ(host_value("path.join", {{"parts", {"/tmp/images", "boot.img"}}}),
            (std::filesystem::path("/tmp/images") / "boot.img").string());
  EXPECT_EQ(host_value("path.join", {{"parts", Json::array()}}), "");
  EXPECT_EQ(host_value("platform.name"), platform::platform_name());
}

TEST_F(HostOperationsTest, ShowsANotificationAndAnswersNull) {
  EXPECT_EQ(host_value("notification.show", {{"title", "Finished"}, {"body", "2 succeeded, 1 failed"}}), nullptr);
  EXPECT_EQ(host_value("notification.show", {{"title", "只有标题"}}), nullptr);
  ASSERT_EQ(engine.notifications.size(), 2u);
  EXPECT_EQ(engine.notifications[0].title, "Finished");
  EXPECT_EQ(engine.notifications[0].body, "2 succeeded, 1 failed");
  EXPECT_EQ(engine.notifications[1].title, "只有标题");
  EXPECT_EQ(engine.notifications[1].body, "");
}

TEST_F(Dialogs, OpenDialogGetsItsOptionsAndAnswersAPathAListOrNull) {
  struct Case {
    Json args;
    std::vector<std::string> chosen;
    Json answer;
  };
  const Case cases[] = {
      {{{"directory", true}}, {"/images"}, "/images"},
      {{{"directory", true}}, {}, nullptr},
      {{{"multiple", true}}, {"/a.img", "/b.img"}, {"/a.img", "/b.img"}},
      {{{"multiple", true}}, {}, nullptr},
      {Json::object(), {"/a.img"}, "/a.img"},
  };
  for (const Case& c : cases) {
    std::size_t shown_before = engine.dialogs.size();
    auto answer = host("dialog.open", c.args);
    EXPECT_EQ(engine.dialogs.size(), shown_before) << "shown inside the page's message";
    engine.run_posted();
    ASSERT_EQ(engine.dialogs.size(), shown_before + 1) << c.args.dump();
    EXPECT_FALSE(answer->answered()) << "answered before the dialog closed";
    engine.dialogs.back().done(c.chosen);
    EXPECT_EQ(wait(answer)->json(), c.answer) << c.args.dump();
  }

  const std::string start = std::filesystem::temp_directory_path().string();
  host("dialog.open", {{"directory", true},
                       {"multiple", false},
                       {"title", "Pick"},
                       {"defaultPath", start},
                       {"filters", {{{"name", "Images"}, {"extensions", {"img", 5, "bin"}}}, "junk", {{"name", 7}}}}});
  engine.run_posted();
  const RecordingEngine::Dialog& shown = engine.dialogs.back();
  EXPECT_EQ(shown.kind, "open");
  EXPECT_EQ(shown.parent, kMain);
  EXPECT_TRUE(shown.open.directory);
  EXPECT_FALSE(shown.open.multiple);
  EXPECT_EQ(shown.open.title, "Pick");
  EXPECT_EQ(shown.open.start_folder, start);
  EXPECT_EQ(shown.open.start_file, "");
  // A filter without extensions matches nothing and is left out (dialog_rules.h).
  ASSERT_EQ(shown.open.filters.size(), 1u);
  EXPECT_EQ(shown.open.filters[0].name, "Images");
  EXPECT_EQ(shown.open.filters[0].extensions, (std::vector<std::string>{"img", "bin"}));

  host("dialog.open", {{"directory", "yes"}});
  engine.run_posted();
  EXPECT_FALSE(engine.dialogs.back().open.directory) << "only the boolean true is a switch";
  EXPECT_EQ(engine.dialogs.back().open.title, "Open File");
}

TEST_F(Dialogs, SaveDialogGetsTheSuggestedNameAndAnswersThePathOrNull) {
  auto saved = host("dialog.save", {{"suggestedName", "quarn-log-20260101-120000.txt"},
                                    {"filters", {{{"name", "Text"}, {"extensions", {"txt"}}}}}});
  EXPECT_TRUE(engine.dialogs.empty()) << "shown inside the page's message";
  engine.run_posted();
  ASSERT_EQ(engine.dialogs.size(), 1u);
  const RecordingEngine::Dialog& shown = engine.dialogs.back();
  EXPECT_EQ(shown.kind, "save");
  EXPECT_EQ(shown.save.title, "Save File");
  EXPECT_EQ(shown.save.suggested_name, "quarn-log-20260101-120000.txt");
  ASSERT_EQ(shown.save.filters.size(), 1u);
  EXPECT_EQ(shown.save.filters[0].extensions, std::vector<std::string>{"txt"});
  EXPECT_EQ(shown.save.default_extension, "txt");
  engine.dialogs.back().done({"/home/u/quarn-log.txt"});
  EXPECT_EQ(wait(saved)->json(), "/home/u/quarn-log.txt");

  auto cancelled = host("dialog.save");
  engine.run_posted();
  EXPECT_EQ(engine.dialogs.back().save.default_extension, "");
  engine.dialogs.back().done({});
  EXPECT_EQ(wait(cancelled)->value.value_or(""), "null");
}

// The core of the automation build: the automation engine around the recording one.
class AutomationOperations : public HostCoreFixture {
 public:
  void SetUp() override {
    HostCoreFixture::SetUp();
    automation.attach(*core);
  }
  Engine& core_engine() override { return automation; }
  Notifier& core_notifier() override { return automation; }

  AutomationEngine automation{engine, engine};
};

TEST_F(AutomationOperations, ListsTheNotificationsShownInOrder) {
  EXPECT_EQ(host_value("notification.list"), Json::array());
  host_value("notification.show", {{"title", "Finished"}, {"body", "2 succeeded"}});
  host_value("notification.show", {{"title", "已完成"}});
  EXPECT_EQ(host_value("notification.list"),
            Json::parse(R"([{"title":"Finished","body":"2 succeeded"},{"title":"已完成","body":""}])"));
  EXPECT_EQ(engine.notifications.size(), 2u) << "the notifications were not shown";
}

TEST_F(AutomationOperations, ASessionGetsTheMainWindowFirstThenNewWindowsFromTheTemplate) {
  EXPECT_EQ(automation.window_for_session(), kMain);
  std::optional<WindowId> second = automation.window_for_session();
  std::optional<WindowId> third = automation.window_for_session();
  ASSERT_TRUE(second && third);
  EXPECT_NE(*second, kMain);
  EXPECT_NE(*second, *third);
  ASSERT_NE(core->find_window("automation-1"), nullptr);
  EXPECT_EQ(core->find_window("automation-1")->id, *second);
  EXPECT_EQ(core->find_window("automation-2")->id, *third);
  // The main window's look, without its minimum size.
  EXPECT_EQ(engine.actions.back(),
            "view " + std::to_string(*third) + " automation-2 quarn://app/ 800x600 min 0x0 Quarn");
}

TEST_F(AutomationOperations, APresetAnswersTheNextDialogOnlyWithoutShowingIt) {
  struct Case {
    Json preset;
    const char* op;
    Json args;
    Json answer;
  };
  const Case cases[] = {
      {"/tmp/log.txt", "dialog.save", Json::object(), "/tmp/log.txt"},
      {nullptr, "dialog.save", Json::object(), nullptr},
      {"/images", "dialog.open", {{"directory", true}}, "/images"},
      {Json{"/a.img", "/b.img"}, "dialog.open", {{"multiple", true}}, Json{"/a.img", "/b.img"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host_value("dialog.preset", {{"answer", c.preset}}), nullptr);
    auto answer = host(c.op, c.args);
    EXPECT_FALSE(answer->answered()) << "answered inside the operation";
    engine.run_posted();
    EXPECT_EQ(answer->json(), c.answer) << c.preset.dump();
  }
  EXPECT_TRUE(engine.dialogs.empty()) << "a preset dialog was shown";

  // Used up: the next dialog is a real one.
  auto real = host("dialog.save");
  engine.run_posted();
  EXPECT_EQ(engine.dialogs.size(), 1u);
  EXPECT_FALSE(real->answered());

  for (const Json& bad : {Json::object(), Json{{"answer", 5}}, Json{{"answer", {"/a", 1}}}}) {
    EXPECT_TRUE(ask("dialog.preset", bad)->error) << bad.dump();
  }
  host("dialog.open");
  engine.run_posted();
  EXPECT_EQ(engine.dialogs.size(), 2u) << "a refused preset was kept";
}

}  // namespace
}  // namespace quarn::host::testing
