// The board address probe: never more than one echo per address per second however often
// and however many at once ask, answers in the order asked, refusals apart; and the real
// echo against the loopback address.
#include "devices/address_probe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/reachability.h"

namespace quarn {
namespace {

using namespace std::chrono_literals;

// An echo that counts the requests sent to each address and answers after a short wait.
struct CountingEcho {
  std::mutex mutex;
  std::map<std::string, int> sent;
  AddressProbe::Echo echo() {
    return [this](const std::string& address, std::chrono::milliseconds) -> Result<bool> {
      {
        std::lock_guard lock(mutex);
        ++sent[address];
      }
      std::this_thread::sleep_for(50ms);
      if (address == "bad") return fail("not an IPv4 address: bad");
      return address.starts_with("10.");
    };
  }
  int count(const std::string& address) {
    std::lock_guard lock(mutex);
    return sent[address];
  }
};

TEST(AddressProbe, AnswersWhichAnswerInTheOrderAskedAndWhyOthersCannotBeProbed) {
  CountingEcho counting;
  AddressProbe probe(counting.echo());
  auto answer = probe.probe({"10.0.0.2", "192.0.2.1", "bad", "10.0.0.1", "10.0.0.2"});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->answering, (std::vector<std::string>{"10.0.0.2", "10.0.0.1"}));
  EXPECT_EQ(answer->refused, (std::map<std::string, std::string>{{"bad", "not an IPv4 address: bad"}}));
  EXPECT_EQ(counting.count("10.0.0.2"), 1) << "an address asked twice in one question is probed once";
}

TEST(AddressProbe, AtMostOneEchoPerAddressPerSecondAcrossQuestionsAndThreads) {
  CountingEcho counting;
  AddressProbe probe(counting.echo());
  const auto began = std::chrono::steady_clock::now();
  std::vector<std::thread> pages;
  pages.reserve(8);
  std::atomic<int> answered{0};
  for (int i = 0; i < 8; ++i) {
    pages.emplace_back([&] {
      while (std::chrono::steady_clock::now() - began < 1500ms) {
        auto answer = probe.probe({"10.0.0.7"});
        if (answer && answer->answering == std::vector<std::string>{"10.0.0.7"}) ++answered;
      }
    });
  }
  for (auto& page : pages) page.join();
  EXPECT_GT(answered.load(), 8);
  // 1.5 s of questions: the first echo at once, the second one second later, no third.
  EXPECT_EQ(counting.count("10.0.0.7"), 2);
}

TEST(AddressProbe, RefusesTooManyAddressesAtOnce) {
  CountingEcho counting;
  AddressProbe probe(counting.echo());
  std::vector<std::string> many;
  for (std::size_t i = 0; i <= AddressProbe::kMaxAddresses; ++i) many.push_back("10.0.1." + std::to_string(i));
  auto answer = probe.probe(many);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "at most 16 addresses can be probed at once");
  EXPECT_EQ(counting.count("10.0.1.0"), 0);
}

TEST(AddressProbe, TheRealEchoSeesTheLoopbackAddressAnswer) {
  AddressProbe probe(platform::answers_echo);
  auto answer = probe.probe({"127.0.0.1", "192.0.2.77"});
  ASSERT_TRUE(answer) << answer.error();
  if (!answer->refused.empty())
    GTEST_SKIP() << "this process may not send echo requests: " << answer->refused.begin()->second;
  EXPECT_EQ(answer->answering, (std::vector<std::string>{"127.0.0.1"}));
}

}  // namespace
}  // namespace quarn
