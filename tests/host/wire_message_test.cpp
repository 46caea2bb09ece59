#include "host/wire_message.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "host_core_fixture.h"
#include "text/strict_json.h"

namespace quarn::host {
namespace {

TEST(WireMessage, SortsInvocationsHostRequestsAndEverythingElse) {
  struct Case {
    const char* message;
    const char* kind;  // "invoke", "host" or "refused"
    const char* name_or_error;
    const char* args;
  };
  const Case cases[] = {
      {R"({"kind":"invoke","cmd":"run_quarn","args":{"args":["-p","K2"]}})", "invoke", "run_quarn",
       R"({"args":["-p","K2"]})"},
      {R"({"kind":"invoke","cmd":"get_app_version"})", "invoke", "get_app_version", "{}"},
      {R"({"kind":"invoke","cmd":"scan_drivers","args":null})", "invoke", "scan_drivers", "{}"},
      {R"({"kind":"host","op":"window.current"})", "host", "window.current", "{}"},
      {R"({"kind":"host","op":"event.listen","args":{"event":"burn_logs"}})", "host", "event.listen",
       R"({"event":"burn_logs"})"},
      {R"({"kind":"invoke","cmd":"x","args":[1,2]})", "refused", "invoke x: args must be an object", nullptr},
      {R"({"kind":"host","op":"window.show","args":"main"})", "refused", "window.show: args must be an object",
       nullptr},
      {R"({"kind":"invoke","cmd":5})", "refused", "invoke: cmd must be a string", nullptr},
      {R"({"kind":"invoke"})", "refused", "invoke: cmd must be a string", nullptr},
      {R"({"kind":"host"})", "refused", "host: op must be a string", nullptr},
      {R"({"kind":"shell","op":"open"})", "refused", "unsupported message kind \"shell\"", nullptr},
      {R"({"cmd":"get_app_version"})", "refused", "unsupported message: kind is missing", nullptr},
      {R"("get_app_version")", "refused", "unsupported message: not an object", nullptr},
      {"null", "refused", "unsupported message: not an object", nullptr},
  };
  for (const Case& c : cases) {
    WireMessage parsed = read_wire_message(c.message);
    std::string kind = std::holds_alternative<InvokeMessage>(parsed) ? "invoke"
                       : std::holds_alternative<HostMessage>(parsed) ? "host"
                                                                     : "refused";
    ASSERT_EQ(kind, c.kind) << c.message;
    if (auto* invoke = std::get_if<InvokeMessage>(&parsed)) {
      EXPECT_EQ(invoke->cmd, c.name_or_error);
      EXPECT_EQ(invoke->args, Json::parse(c.args)) << c.message;
    } else if (auto* host = std::get_if<HostMessage>(&parsed)) {
      EXPECT_EQ(host->op, c.name_or_error);
      EXPECT_EQ(host->args, Json::parse(c.args)) << c.message;
    } else {
      EXPECT_EQ(std::get<RefusedMessage>(parsed).error, c.name_or_error) << c.message;
    }
  }
}

std::string nested(std::size_t depth, const std::string& inner = "1") {
  // {"kind":"invoke","cmd":"x","args":{"a":[[...[1]...]]}}: the message itself is level 1.
  return R"({"kind":"invoke","cmd":"x","args":{"a":)" + std::string(depth - 2, '[') + inner +
         std::string(depth - 2, ']') + "}}";
}

TEST(WireMessage, RefusesMessagesNestedDeeperThanTheBoundWithoutBuildingThem) {
  EXPECT_TRUE(std::holds_alternative<InvokeMessage>(read_wire_message(nested(kMaxJsonDepth))));
  for (std::size_t depth : {std::size_t(kMaxJsonDepth) + 1, std::size_t(100000)}) {
    WireMessage message = read_wire_message(nested(depth));
    auto refused = std::get_if<RefusedMessage>(&message);
    ASSERT_NE(refused, nullptr) << depth;
    EXPECT_EQ(refused->error.rfind("unsupported message: nesting deeper than 512 levels at line 1, column ", 0), 0)
        << refused->error;
  }
  // Brackets inside strings are text, also after an escaped quote.
  std::string text = R"("a\"[[[[)" + std::string(1000, '{') + R"(")";
  EXPECT_TRUE(std::holds_alternative<InvokeMessage>(read_wire_message(nested(3, text))));
  // An unclosed message of openers is refused by the bound, not parsed.
  EXPECT_TRUE(std::holds_alternative<RefusedMessage>(read_wire_message(std::string(1 << 20, '['))));
}

TEST(WireMessage, RefusesAMessageLargerThanTheBound) {
  std::string large;
  large.reserve(kMaxPageMessageBytes + 1);
  large = R"({"kind":"invoke","cmd":"x","args":{"pad":")";
  large.resize(kMaxPageMessageBytes - 2, 'x');
  large += "\"}}";
  ASSERT_EQ(large.size(), kMaxPageMessageBytes + 1);
  WireMessage message = read_wire_message(large);
  auto refused = std::get_if<RefusedMessage>(&message);
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(refused->error, "unsupported message: larger than 128 MiB (134217729 bytes)");
}

using WireCases = testing::HostCoreFixture;

// The table the interface's fake host answers too (ui/src/host/fakeHost.test.ts).
TEST_F(WireCases, EveryMessageOfTheSharedTableGetsItsAnswer) {
  std::ifstream file(QUARN_WIRE_CASES, std::ios::binary);
  ASSERT_TRUE(file) << QUARN_WIRE_CASES;
  std::stringstream text;
  text << file.rdbuf();
  Json table = Json::parse(text.str());
  ASSERT_FALSE(table.at("cases").empty());
  for (const Json& c : table.at("cases")) {
    std::string message = c.at("message").dump();
    auto answer = post_text(message);
    ASSERT_TRUE(engine.run_until([&] { return answer->answered(); })) << message;
    if (c.contains("error")) {
      EXPECT_EQ(answer->error.value_or("(none)"), c.at("error").get<std::string>()) << message;
    } else {
      EXPECT_EQ(answer->value ? answer->json() : Json("(error) " + answer->error.value_or("")), c.at("answer"))
          << message;
    }
  }
}

}  // namespace
}  // namespace quarn::host
