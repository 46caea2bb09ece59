// The Ethernet boards' reachability probe, against the loopback address (always answers)
// and an address of the documentation range (never does).
#include "platform/reachability.h"

#include <gtest/gtest.h>

namespace quarn::platform {
namespace {

using namespace std::chrono_literals;

TEST(Reachability, AnAddressThatAnswersAndOneThatDoesNot) {
  auto loopback = answers_echo("127.0.0.1", 2000ms);
  ASSERT_TRUE(loopback) << "this process may not send echo requests: " << loopback.error();
  EXPECT_TRUE(*loopback);
  auto silent = answers_echo("192.0.2.77", 300ms);  // TEST-NET-1: nothing answers there
  ASSERT_TRUE(silent) << silent.error();
  EXPECT_FALSE(*silent);
}

TEST(Reachability, RefusesWhatIsNotAnIpv4Address) {
  for (const char* text : {"", "192.168.1", "192.168.1.300", "board-1.local", "::1"}) {
    auto answer = answers_echo(text, 100ms);
    ASSERT_FALSE(answer) << text;
    EXPECT_EQ(answer.error(), std::string("not an IPv4 address: ") + text);
  }
}

}  // namespace
}  // namespace quarn::platform
