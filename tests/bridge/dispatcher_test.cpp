#include "bridge/dispatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/command_table.h"
#include "bridge/worker_pool.h"

namespace quarn {
namespace {

using namespace std::chrono_literals;

// Turns the callback into a plain return value. On a timeout EXPECT only records the failure and
// get() goes on waiting, so the promise stays alive until the callback has set it.
CommandResult call(const Dispatcher& dispatcher, const std::string& name, Json args = Json::object()) {
  std::promise<CommandResult> answer;
  auto future = answer.get_future();
  dispatcher.dispatch(name, std::move(args), nullptr, [&answer](CommandResult r) { answer.set_value(std::move(r)); });
  EXPECT_EQ(future.wait_for(10s), std::future_status::ready);
  return future.get();
}

class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest() {
    // Reads its arguments first, in parameter order, as every command body does.
    dispatcher.add(Command::task("echo", [this](const Arguments& args, CommandContext&) -> CommandResult {
      // dirPath is read first, so arguments that lack both are refused for dirPath, as the null
      // row expects.
      auto dir = args.string("dirPath");
      if (!dir) return fail(dir.error());
      auto list = args.strings("args");
      if (!list) return fail(list.error());
      ++body_runs;
      return args.json();
    }));
    dispatcher.add(Command::task(
        "fails", [](const Arguments&, CommandContext&) { return CommandResult::failure("the body's own text"); }));
    dispatcher.add(Command::task(
        "throws", [](const Arguments&, CommandContext&) -> CommandResult { throw std::runtime_error("thrown text"); }));
  }
  // The dispatcher takes the pool, so the pool must be declared first: members are built in this
  // order and destroyed in reverse.
  WorkerPool pool{2};
  Dispatcher dispatcher{pool};
  std::atomic<int> body_runs{0};
};

TEST_F(DispatcherTest, AnswersAndRefusals) {
  struct Case {
    std::string name;
    Json args;
    bool ok;
    std::string error;  // a prefix of the error text
  };
  const Json good = {{"dirPath", "/x"}, {"args", {"a", "b"}}, {"ignored", 1}};
  const std::vector<Case> cases = {
      {"echo", good, true, ""},
      {"Echo", good, false, "command Echo not found"},
      {"nope", Json::object(), false, "command nope not found"},
      {"echo", {{"args", Json::array()}}, false, "missing required argument `dirPath` for command `echo`"},
      {"echo", nullptr, false, "missing required argument `dirPath` for command `echo`"},
      {"echo",
       {{"dirPath", 5}, {"args", Json::array()}},
       false,
       "invalid argument `dirPath` for command `echo`: [json.exception.type_error.302] type must be string, but is "
       "number"},
      {"echo",
       {{"dirPath", nullptr}, {"args", Json::array()}},
       false,
       "invalid argument `dirPath` for command `echo`: [json.exception.type_error.302] type must be string, but is "
       "null"},
      {"echo", {{"dirPath", "/x"}, {"args", nullptr}}, false, "invalid argument `args` for command `echo`"},
      {"echo", {{"dirPath", "/x"}, {"args", {"a", 1}}}, false, "invalid argument `args` for command `echo`"},
      {"fails", Json::object(), false, "the body's own text"},
      {"throws", Json::object(), false, "thrown text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.args.dump());
    CommandResult result = call(dispatcher, c.name, c.args);
    EXPECT_EQ(result.ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(result.value(), c.args);
    } else {
      // Some rows give only the start of the text and leave out the library's detail, so just that
      // many characters are compared.
      EXPECT_EQ(result.error().substr(0, c.error.size()), c.error);
    }
  }
  EXPECT_EQ(body_runs, 1) << "a refused argument must stop the body before its work";
}

// Eight tasks block in a pool of size 1, yet the ninth must run within 5 seconds, before any of
// them is released.
TEST(WorkerPoolTest, ManyWaitingTasksDoNotStarveANewOne) {
  WorkerPool pool(1);
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  for (int i = 0; i < 8; ++i) {
    pool.post([&] {
      std::unique_lock lock(mutex);
      released.wait(lock, [&] { return release; });
    });
  }
  std::promise<void> ran;
  pool.post([&] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(5s), std::future_status::ready);
  {
    // Set under the mutex so that a task between testing release and going to sleep cannot miss
    // the notification.
    std::lock_guard lock(mutex);
    release = true;
  }
  released.notify_all();
  // The tasks refer to mutex, released and release, which are declared after pool and so destroyed
  // before it; they must be done before the scope ends.
  pool.wait_idle();
}

TEST(WorkerPoolTest, TimerFiresWhileEveryThreadIsBusy) {
  WorkerPool pool(1);
  std::promise<void> hold;
  auto held = hold.get_future().share();
  pool.post([held] { held.wait(); });
  std::promise<void> fired;
  // Taken before post_after, so the measured time falls below 100 ms only if the timer fires
  // early.
  const auto start = std::chrono::steady_clock::now();
  pool.post_after(100ms, [&] { fired.set_value(); });
  EXPECT_EQ(fired.get_future().wait_for(5s), std::future_status::ready);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
  hold.set_value();
}

TEST(CommandTableTest, VersionAnswersAtOnceWhileWorkersAreBusy) {
  WorkerPool pool(1);
  Dispatcher dispatcher(pool);
  ApplicationServices services(dispatcher.application_emitter());
  register_all_commands(dispatcher, services);
  std::promise<void> hold;
  auto held = hold.get_future().share();
  for (int i = 0; i < 4; ++i) pool.post([held] { held.wait(); });

  std::string answer;
  std::thread::id answered_on;
  dispatcher.dispatch("get_app_version", Json::object(), nullptr, [&](CommandResult r) {
    answer = r.value().get<std::string>();
    answered_on = std::this_thread::get_id();
  });
  EXPECT_EQ(answer, "1.2.0") << "answered synchronously, before dispatch returned";
  EXPECT_EQ(answered_on, std::this_thread::get_id());
  hold.set_value();
}

}  // namespace
}  // namespace quarn
