#include "host/outbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

namespace quarn::host {
namespace {

TEST(Outbox, KeepsEachThreadsOrderAndWakesOncePerBatch) {
  std::atomic<int> wakes{0};
  auto outbox = std::make_shared<Outbox>([&] { ++wakes; });
  constexpr int kThreads = 4;
  constexpr int kEach = 5000;

  std::vector<Outgoing> received;
  std::atomic<bool> producing{true};
  std::thread consumer([&] {
    // Plays the main loop: takes whatever has arrived, again and again.
    while (producing) {
      for (Outgoing& item : outbox->take()) received.push_back(std::move(item));
      std::this_thread::yield();
    }
  });
  std::vector<std::thread> producers;
  producers.reserve(kThreads);
  auto emitter = std::make_shared<OutboxEmitter>(outbox);
  for (int t = 0; t < kThreads; ++t) {
    producers.emplace_back([t, emitter] {
      for (int i = 0; i < kEach; ++i) emitter->emit("burn_logs", Json{t, i});
    });
  }
  for (auto& p : producers) p.join();
  producing = false;
  consumer.join();
  for (Outgoing& item : outbox->take()) received.push_back(std::move(item));

  ASSERT_EQ(received.size(), static_cast<std::size_t>(kThreads * kEach));
  std::map<int, int> next;
  for (const Outgoing& item : received) {
    const auto& event = std::get<OutgoingEvent>(item);
    EXPECT_EQ(event.name, "burn_logs");
    EXPECT_FALSE(event.target.has_value());
    int thread = event.payload[0], seq = event.payload[1];
    ASSERT_EQ(seq, next[thread]) << "thread " << thread << " out of order";
    next[thread] = seq + 1;
  }
  EXPECT_GE(wakes.load(), 1);
  EXPECT_LT(wakes.load(), kThreads * kEach);  // not one wake per item
}

TEST(Outbox, AWakeIsRequestedOnlyWhenNothingIsScheduled) {
  int wakes = 0;
  Outbox outbox([&] { ++wakes; });
  outbox.post(OutgoingEvent{"a", 1, std::nullopt});
  outbox.post(OutgoingReply{7, CommandResult::failure("no")});
  outbox.post(OutgoingEvent{"b", 2, std::string("main")});
  EXPECT_EQ(wakes, 1);

  auto batch = outbox.take();
  ASSERT_EQ(batch.size(), 3u);
  EXPECT_EQ(std::get<OutgoingEvent>(batch[0]).name, "a");
  EXPECT_EQ(std::get<OutgoingReply>(batch[1]).id, 7u);  // answers stay between the events around them
  EXPECT_EQ(std::get<OutgoingEvent>(batch[2]).target, "main");

  outbox.post(OutgoingEvent{"c", 3, std::nullopt});
  EXPECT_EQ(wakes, 2);
}

TEST(Outbox, DropsEverythingOnceClosed) {
  int wakes = 0;
  Outbox outbox([&] { ++wakes; });
  outbox.post(OutgoingEvent{"before", 1, std::nullopt});
  outbox.close();
  outbox.post(OutgoingEvent{"after", 2, std::nullopt});
  OutboxEmitter(std::shared_ptr<Outbox>(&outbox, [](Outbox*) {})).emit("after", 3);
  EXPECT_TRUE(outbox.take().empty());
  EXPECT_EQ(wakes, 1);
}

}  // namespace
}  // namespace quarn::host
