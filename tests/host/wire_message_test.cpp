#include "host/wire_message.h"

#include <gtest/gtest.h>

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
    WireMessage parsed = parse_wire_message(Json::parse(c.message));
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

TEST(WireMessage, ReadsHostArguments) {
  Json args = Json::parse(R"({"label":"main","n":3,"width":640.4,"height":0,"big":1e9,"none":null})");
  std::string error;
  EXPECT_EQ(string_argument(args, "label", "window.show", error).value_or(""), "main");
  EXPECT_FALSE(string_argument(args, "n", "window.show", error).has_value());
  EXPECT_EQ(error, "window.show: argument n must be a string");
  EXPECT_FALSE(string_argument(args, "missing", "window.show", error).has_value());

  EXPECT_EQ(size_argument(args, "width", 800, "window.create", error), 640);
  EXPECT_EQ(size_argument(args, "absent", 800, "window.create", error), 800);
  EXPECT_EQ(size_argument(args, "none", 600, "window.create", error), 600);
  for (const char* bad : {"height", "big", "label"}) {
    error.clear();
    EXPECT_FALSE(size_argument(args, bad, 800, "window.create", error).has_value()) << bad;
    EXPECT_EQ(error, std::string("window.create: argument ") + bad + " must be a positive number");
  }
}

}  // namespace
}  // namespace quarn::host
