// Hands-free mode's presence commands through the real command table: the serial-port
// watch's event to the emitter of the page that asked (the machine's own enumerator),
// nothing after it is stopped; the address probe's answer and its argument refusals.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>

#include "bridge/dispatcher.h"
#include "bridge/worker_pool.h"
#include "devices/commands.h"
#include "devices/device_services.h"

namespace quarn {
namespace {

using namespace std::chrono_literals;

// Stands in for the page. Events are stored under the mutex and never cleared, so each count runs
// from the emitter's creation: after one event has been seen, `wait_for(2)` asks for one more, not
// two.
struct PageEmitter final : Emitter {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::pair<std::string, Json>> sent;
  void emit(const std::string& event, const Json& payload) override {
    std::lock_guard lock(mutex);
    sent.emplace_back(event, payload);
    cv.notify_all();
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return sent.size();
  }
  // The predicate is checked before sleeping, so an event that came before the call is not missed.
  // False means that five seconds went by without enough events.
  bool wait_for(std::size_t n) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, 5s, [&] { return sent.size() >= n; });
  }
};

class DeviceCommands : public ::testing::Test {
 protected:
  DeviceCommands() { register_device_commands(dispatcher, devices); }
  // Turns the dispatcher's callback into a plain return value. The callback holds a reference to
  // the local promise, so this must not return before the answer comes: after ten seconds the
  // expectation fails, yet `get()` goes on waiting.
  CommandResult call(const std::string& name, Json args = Json::object(), std::shared_ptr<Emitter> emitter = nullptr) {
    std::promise<CommandResult> answer;
    auto future = answer.get_future();
    dispatcher.dispatch(name, std::move(args), std::move(emitter),
                        [&answer](CommandResult r) { answer.set_value(std::move(r)); });
    EXPECT_EQ(future.wait_for(10s), std::future_status::ready);
    return future.get();
  }
  // The order matters: the dispatcher is built from the pool, so the pool comes first. Destruction
  // runs the other way, the device services first and the pool last.
  WorkerPool pool{2};
  Dispatcher dispatcher{pool};
  DeviceServices devices;
};

TEST_F(DeviceCommands, TheWatchReportsThePortsToThePageThatAskedUntilStopped) {
  auto page = std::make_shared<PageEmitter>();
  auto started = call("watch_serial_ports", Json::object(), page);
  ASSERT_TRUE(started) << started.error();
  EXPECT_TRUE(started->is_null());
  ASSERT_TRUE(page->wait_for(1));
  {
    // Held over the nested call, so an `emit` from the watch waits until the comparison is done.
    // The nested call passes no emitter; a command that emitted to this page here would block on
    // this mutex.
    std::lock_guard lock(page->mutex);
    EXPECT_EQ(page->sent[0].first, "serial_ports");
    EXPECT_TRUE(page->sent[0].second.is_array());
    auto listed = call("list_serial_ports");
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ(page->sent[0].second, *listed);
  }
  ASSERT_TRUE(call("stop_watching_serial_ports"));
  auto again = call("watch_serial_ports", Json::object(), page);  // a reload asks again
  ASSERT_TRUE(again);
  // The ports need not have changed: asking again is itself enough for a second event.
  ASSERT_TRUE(page->wait_for(2));
  ASSERT_TRUE(call("stop_watching_serial_ports"));
  // Counted only once the stop has been answered, so an event sent between the second report and
  // the stop is not taken for a late one.
  const std::size_t reported = page->count();
  std::this_thread::sleep_for(PortWatch::kPollWithNotices / 2);
  EXPECT_EQ(page->count(), reported);
}

TEST_F(DeviceCommands, TheProbeAnswersWhichAddressesAnswer) {
  // One address that cannot be probed does not fail the command: "board-1" comes back under
  // `refused` with its reason, beside the answer for the loopback address.
  auto answer = call("probe_board_addresses", {{"addresses", {"127.0.0.1", "board-1"}}});
  ASSERT_TRUE(answer) << answer.error();
  const Json refused = {{"board-1", "not an IPv4 address: board-1"}};
  if ((*answer)["refused"].contains("127.0.0.1")) GTEST_SKIP() << "this process may not send echo requests";
  EXPECT_EQ(*answer, (Json{{"answering", {"127.0.0.1"}}, {"refused", refused}}));
}

TEST_F(DeviceCommands, TheProbeRefusesWhatIsNotAListOfAddresses) {
  struct Case {
    Json args;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {Json::object(), "missing required argument `addresses` for command `probe_board_addresses`"},
           {{{"addresses", "127.0.0.1"}}, "invalid argument `addresses` for command `probe_board_addresses`"},
       }) {
    auto answer = call("probe_board_addresses", c.args);
    ASSERT_FALSE(answer) << c.args.dump();
    // Only the beginning is compared, so the message may go on with more detail.
    EXPECT_TRUE(answer.error().starts_with(c.error)) << answer.error();
  }
}

}  // namespace
}  // namespace quarn
