#include "bridge/declare.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "app/interface_declarations.h"
#include "bridge/dispatcher.h"
#include "bridge/worker_pool.h"
#include "support/test_files.h"

namespace quarn {
namespace {

using namespace std::chrono_literals;

CommandResult answer_to(const Dispatcher& dispatcher, const std::string& name, Json args,
                        std::shared_ptr<Emitter> emitter = nullptr) {
  std::promise<CommandResult> answer;
  auto future = answer.get_future();
  dispatcher.dispatch(name, std::move(args), std::move(emitter),
                      [&answer](CommandResult r) { answer.set_value(std::move(r)); });
  EXPECT_EQ(future.wait_for(10s), std::future_status::ready);
  return future.get();
}

struct EventNameRecorder final : Emitter {
  void emit(const std::string& event, const Json&) override { events.push_back(event); }
  std::vector<std::string> events;
};

class DeclaredCommandTest : public ::testing::Test {
 protected:
  DeclaredCommandTest() {
    // Every kind of argument, handed back in reading order.
    dispatcher.add(task<Shape<"unknown">>(
        "every_kind", args(text("dirPath"), texts("args"), optional_text("password"), number("limit", 20, 1, 1000)),
        [this](const std::string& dir, const std::vector<std::string>& list, const std::optional<std::string>& password,
               int limit) {
          ++body_runs;
          return Json{
              {"dirPath", dir}, {"args", list}, {"password", password ? Json(*password) : Json()}, {"limit", limit}};
        }));
    dispatcher.add(task<Shape<"Run", "records/api">>("json_value", args(json<Shape<"Run", "records/api">>("run")),
                                                     [](const Json& run) { return run; }));
    dispatcher.add(task<std::nullptr_t>("with_context", [](CommandContext& ctx) -> CommandResult {
      ctx.emitter->emit("tick", nullptr);
      return nullptr;
    }));
    dispatcher.add(async_task<std::string>("later", args(text("word")),
                                           [this](const CommandContext&, const Reply& reply, const std::string& word) {
                                             ++body_runs;
                                             reply(CommandResult::success(word + "!"));
                                           }));
    dispatcher.add(at_once<std::string>("now", [] { return CommandResult::success("at once"); }));
    dispatcher.declare_event(event<std::vector<std::string>>("lines-out"));
  }
  WorkerPool pool{2};
  Dispatcher dispatcher{pool};
  std::atomic<int> body_runs{0};
};

TEST_F(DeclaredCommandTest, ReadsTheDeclaredArgumentsInOrderWithTheCommandTexts) {
  struct Case {
    std::string name;
    Json args;
    Json answer;        // when it succeeds
    std::string error;  // else its exact text
  };
  const Json full = {{"dirPath", "/x"}, {"args", {"a"}}, {"password", "p"}, {"limit", 7.4}};
  const std::vector<Case> cases = {
      {"every_kind", full, {{"dirPath", "/x"}, {"args", {"a"}}, {"password", "p"}, {"limit", 7}}, ""},
      {"every_kind",
       {{"dirPath", "/x"}, {"args", Json::array()}, {"password", nullptr}},
       {{"dirPath", "/x"}, {"args", Json::array()}, {"password", nullptr}, {"limit", 20}},
       ""},
      // The first failing argument in declaration order names the error.
      {"every_kind", {{"limit", 0}}, nullptr, "missing required argument `dirPath` for command `every_kind`"},
      {"every_kind",
       {{"dirPath", "/x"}, {"limit", 0}},
       nullptr,
       "missing required argument `args` for command `every_kind`"},
      {"every_kind",
       {{"dirPath", "/x"}, {"args", Json::array()}, {"password", 3}},
       nullptr,
       "invalid argument `password` for command `every_kind`: [json.exception.type_error.302] type must be string, "
       "but is number"},
      {"every_kind",
       {{"dirPath", "/x"}, {"args", Json::array()}, {"limit", 1001}},
       nullptr,
       "invalid argument `limit` for command `every_kind`: must be from 1 to 1000"},
      {"json_value", {{"run", {{"boards", 1}}}}, {{"boards", 1}}, ""},
      {"json_value", {{"run", nullptr}}, nullptr, "missing required argument `run` for command `json_value`"},
      {"json_value", Json::array(), nullptr, "missing required argument `run` for command `json_value`"},
      {"later", {{"word", "go"}}, "go!", ""},
      {"later",
       {{"word", false}},
       nullptr,
       "invalid argument `word` for command `later`: [json.exception.type_error.302] type must be string, but is "
       "boolean"},
      {"now", {{"ignored", 1}}, "at once", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.args.dump());
    const int runs_before = body_runs;
    CommandResult result = answer_to(dispatcher, c.name, c.args);
    if (c.error.empty()) {
      ASSERT_TRUE(result.ok()) << result.error();
      EXPECT_EQ(result.value(), c.answer);
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), c.error);
      EXPECT_EQ(body_runs, runs_before) << "a body runs only with every argument read";
    }
  }
}

TEST_F(DeclaredCommandTest, ABodyMayTakeTheContext) {
  auto recorder = std::make_shared<EventNameRecorder>();
  ASSERT_TRUE(answer_to(dispatcher, "with_context", Json::object(), recorder).ok());
  EXPECT_EQ(recorder->events, std::vector<std::string>{"tick"});
}

TEST_F(DeclaredCommandTest, TheInterfaceDeclarationsFollowTheDeclarations) {
  const std::string text = interface_declarations(dispatcher);
  for (const char* expected : {
           "import type { Run } from \"../records/api\";\n",
           "  everyKind: \"every_kind\",\n",
           // One expectation over three lines.
           "  every_kind: {\n"  // NOLINT(bugprone-suspicious-missing-comma)
           "    args: { dirPath: string; args: string[]; password?: string | null; limit?: number };\n"
           "    answer: unknown;\n",
           "  json_value: {\n    args: { run: Run };\n    answer: Run;\n",
           "  with_context: {\n    args: NoArguments;\n    answer: null;\n",
           "  later: {\n    args: { word: string };\n    answer: string;\n",
           "  linesOut: \"lines-out\",\n",
           "  \"lines-out\": string[];\n",
       }) {
    EXPECT_NE(text.find(expected), std::string::npos) << "missing:\n" << expected << "\nin:\n" << text;
  }
}

TEST(InterfaceDeclarationsTest, EveryApplicationCommandIsDeclared) {
  WorkerPool pool(1);
  Dispatcher table(pool);
  ApplicationServices services(table.application_emitter());
  register_all_commands(table, services);
  ASSERT_FALSE(table.commands().empty());
  for (const Command* command : table.commands()) {
    EXPECT_TRUE(command->signature.declared) << command->name << " is made without its declaration";
  }
}

// The interface's committed declarations are what the application's table declares.
TEST(InterfaceDeclarationsTest, TheCommittedFileIsCurrent) {
  const std::filesystem::path committed =
      std::filesystem::path(QUARN_FIXTURES_DIR).parent_path().parent_path() / "ui" / "src" / "host" / "commands.ts";
  EXPECT_EQ(testing::read_file(committed), application_interface_declarations())
      << committed.string() << " is stale: cmake --build build/linux --target commands-ts, and commit it";
}

}  // namespace
}  // namespace quarn
