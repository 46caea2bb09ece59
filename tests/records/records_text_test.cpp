// Texts the records read and write: times, connection strings, tool flags.
#include <gtest/gtest.h>

#include "platform/odbc.h"
#include "records/record_time.h"
#include "records/records_service.h"
#include "records/uuid.h"

namespace quarn::records {
namespace {

// The text depends on the time zone of the machine, so only its shape and the way back are
// checked: 10 characters of date, the T, 12 of time and 6 of offset make 29.
TEST(RecordTime, LocalTextNamesTheSameMoment) {
  for (std::int64_t ms : {std::int64_t{0}, std::int64_t{1797503525120}, std::int64_t{1719792000999}}) {
    const std::string text = iso_local(ms);
    ASSERT_EQ(text.size(), 29u) << text;  // 2026-12-17T10:32:05.120+08:00
    EXPECT_EQ(text[10], 'T');
    EXPECT_EQ(parse_iso(text), ms) << text;
  }
}

TEST(RecordTime, ParsesOffsetsAndRefusesTextsWithout) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> ms;
  };
  // A fraction counts by its place, so .5 is 500 ms. A space may stand for the T, but without an
  // offset the moment is unknown and the result is empty.
  const Case cases[] = {
      {"1970-01-01T00:00:00Z", 0},           {"1970-01-01T08:00:00.5+08:00", 500},
      {"1969-12-31T19:00:00.000-05:00", 0},  {"2026-12-17 10:32:05.120Z", 1797503525120},
      {"2026-12-17T02:32:05", std::nullopt}, {"yesterday", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_iso(c.text), c.ms) << c.text;
}

TEST(ConnectionText, PasswordsAreFoundAndHidden) {
  struct Case {
    const char* connection;
    bool has_password;
    const char* shown;
  };
  // In the braced value {se;}}cret} the semicolon does not end it and the doubled brace is a
  // literal one, so hiding must run to the last brace. In Uid=pwd the word is a value, not a key.
  const Case cases[] = {
      {"DSN=line1", false, "DSN=line1"},
      {"Driver={PostgreSQL Unicode};Server=db;PWD=secret;Uid=a", true,
       "Driver={PostgreSQL Unicode};Server=db;PWD=***;Uid=a"},
      {"server=db; password = {se;}}cret} ;uid=a", true, "server=db; password =***;uid=a"},
      {"Driver=x;Uid=pwd", false, "Driver=x;Uid=pwd"},
      {"line-dsn", false, "line-dsn"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::connection_has_password(c.connection), c.has_password) << c.connection;
    EXPECT_EQ(platform::connection_without_password(c.connection), c.shown) << c.connection;
  }
}

TEST(RunArguments, FlagValuesComeFromTheToolArguments) {
  const std::vector<std::string> args = {"-V", "info", "-p", "TVLM300", "-l", "usb", "-i", "/img/a b", "--reboot"};
  EXPECT_EQ(flag_value(args, "-p"), "TVLM300");
  EXPECT_EQ(flag_value(args, "-i"), "/img/a b");
  // An absent flag and a flag without a value both give an empty text, so a caller cannot tell
  // them apart.
  EXPECT_EQ(flag_value(args, "--storage_type"), "");
  EXPECT_EQ(flag_value(args, "--reboot"), "");  // the last argument has no value after it
}

TEST(Uuid, VersionFourAndDistinct) {
  const std::string a = new_uuid();
  const std::string b = new_uuid();
  EXPECT_NE(a, b);
  ASSERT_EQ(a.size(), 36u);
  // Index 14 holds the version digit. Index 19 holds the variant, whose top bits are 10, which
  // leaves 8, 9, a or b.
  EXPECT_EQ(a[14], '4');
  EXPECT_NE(std::string("89ab").find(a[19]), std::string::npos) << a;
}

}  // namespace
}  // namespace quarn::records
