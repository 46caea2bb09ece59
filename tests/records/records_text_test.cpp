// Texts the records read and write: times, connection strings, tool flags, stored texts and
// the driver's fault texts.
#include <gtest/gtest.h>

#include "platform/odbc.h"
#include "records/central_fault.h"
#include "records/record_text.h"
#include "records/record_time.h"
#include "records/records_service.h"
#include "records/uuid.h"

namespace quarn::records {
namespace {

// Goes out through iso_local and back through parse_iso, so the test holds in whatever time zone
// the machine is set to. The last sample lies in July and the 1797503525120 one in December, so
// where clocks shift in summer the two texts carry different offsets. Its 999 ms would also expose
// a reader or writer that rounds to the second.
TEST(RecordTime, LocalTextNamesTheSameMoment) {
  for (std::int64_t ms : {std::int64_t{0}, std::int64_t{1797503525120}, std::int64_t{1719792000999}}) {
    const std::string text = iso_local(ms);
    // The length is fixed: 10 for the date, 1 for the T, 8 for the time, 4 for the milliseconds
    // and 6 for the offset. A UTC machine must therefore write +00:00, since a Z would give 24. It
    // is an ASSERT because the next line indexes into the text.
    ASSERT_EQ(text.size(), 29u) << text;  // 2026-12-17T10:32:05.120+08:00
    EXPECT_EQ(text[10], 'T');
    EXPECT_EQ(parse_iso(text), ms) << text;
  }
}

TEST(RecordTime, ParsesOffsetsAndRefusesTextsWithout) {
  struct Case {
    const char* text;
    // Zero is a valid moment, so a refused text has to be nullopt and not 0.
    std::optional<std::int64_t> ms;
  };
  // The offset is subtracted from the written time: 08:00 at +08:00 and 19:00 the evening before
  // at -05:00 both give 0. A fraction counts as a decimal, so .5 is 500 ms and not 5. A space may
  // stand for the T, but a time without an offset names no single moment and is refused.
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
  // Keys match in either letter case and with spaces around them, and a value that merely reads
  // pwd is no password. In the braced value the semicolon does not end it and }} stands for one
  // brace, so the password is se;}cret; masking up to the first semicolon would leave its tail on
  // show. The text outside the masked value stays as it was given.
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
  // An argument is taken whole, so the path with a space comes back uncut.
  const std::vector<std::string> args = {"-V", "info", "-p", "TVLM300", "-l", "usb", "-i", "/img/a b", "--reboot"};
  EXPECT_EQ(flag_value(args, "-p"), "TVLM300");
  EXPECT_EQ(flag_value(args, "-i"), "/img/a b");
  // An absent flag and one without a value both give an empty text, so a caller can't tell the two
  // apart by this function.
  EXPECT_EQ(flag_value(args, "--storage_type"), "");
  EXPECT_EQ(flag_value(args, "--reboot"), "");  // the last argument has no value after it
}

TEST(Uuid, VersionFourAndDistinct) {
  const std::string a = new_uuid();
  const std::string b = new_uuid();
  EXPECT_NE(a, b);
  ASSERT_EQ(a.size(), 36u);
  // In the 8-4-4-4-12 layout, index 14 is the version digit. Index 19 holds the variant, whose top
  // bits are 10, which leaves 8, 9, a or b.
  EXPECT_EQ(a[14], '4');
  EXPECT_NE(std::string("89ab").find(a[19]), std::string::npos) << a;
}

TEST(StorableText, EveryTextFitsBothStoresAndKeepsWhatWasGiven) {
  struct Case {
    const char* name;
    std::string given;
    std::string stored;
  };
  // Two bytes over the limit. A cut at exactly kMaxTextBytes would keep the lone first byte of the
  // last character, so the whole character goes and the result is one byte short of the limit.
  const std::string cut_in_a_character = std::string(kMaxTextBytes - 1, 'a') + "\xE4\xB8\xAD";  // 中 across the end
  // Each byte that is not valid UTF-8 becomes its own U+FFFD, so the three bytes of the surrogate
  // give three. A NUL becomes the visible U+2400. The split literal in that case keeps the letters
  // c and d from being read as more digits of the hex escape, and the explicit length 5 keeps the
  // text from ending at its NUL.
  const Case cases[] = {
      {"plain", "0bdc23a9", "0bdc23a9"},
      {"not UTF-8", "st\xff\xfe-7", "st\xEF\xBF\xBD\xEF\xBF\xBD-7"},
      {"a NUL", std::string("ab\0cd", 5), "ab\xE2\x90\x80" "cd"},
      {"an encoded surrogate", "a\xED\xA0\x80", "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"too long, cut before a character", cut_in_a_character, std::string(kMaxTextBytes - 1, 'a')},
      {"emoji and quotes", "'; DROP TABLE burn_records; -- \xF0\x9F\x98\x80", "'; DROP TABLE burn_records; -- \xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(storable_text(c.given), c.stored) << c.name;
    // Storing must be idempotent, so that a text read back and stored again does not drift.
    EXPECT_EQ(storable_text(c.stored), c.stored) << c.name << ": the same once stored";
  }
}

TEST(StorableText, ARecordKeepsTheBytesItChangedAndHasNoEmptyTimes) {
  Json record{{"station", "st\xff\xfe-7"},     {"uid", std::string("ab\0cd", 5)}, {"last_error", "write failed"},
              {"flashed_before_at", ""},        {"finished_at", "2026-12-17T10:32:05.120+08:00"},
              {"started_at", "not a time"},     {"board", 1}};
  const Json stored = storable_record(record);
  EXPECT_EQ(stored["station"], "st\xEF\xBF\xBD\xEF\xBF\xBD-7");
  // The columns hold the replaced text, so the original bytes are appended to last_error in hex:
  // 73 74 is st, ff fe the two bad bytes and 2d 37 is -7. The error that was already there stays
  // in front.
  EXPECT_EQ(stored["last_error"], "write failed [station as given: 73 74 ff fe 2d 37] [uid as given: 61 62 00 63 64]");
  // PostgreSQL refuses an empty text as a timestamp, as the 22007 case of the fault test shows, so
  // a time that is empty or can't be read is stored as null.
  EXPECT_TRUE(stored["flashed_before_at"].is_null());
  EXPECT_TRUE(stored["started_at"].is_null());
  EXPECT_EQ(stored["finished_at"], record["finished_at"]);
  EXPECT_EQ(stored["board"], 1);
}

TEST(CentralFault, TheDriversTextTellsWhatWentWrong) {
  struct Case {
    const char* text;
    CentralFault fault;
  };
  // The SQLSTATE alone does not decide: 08001 comes with a wrong password as well as with a
  // refused connection, so the message has to be read too. Nor does its class, as 42501 is
  // Permission and 42P01 is Refused. A text with no SQLSTATE at all counts as Unreachable. Record
  // is for faults that lie in the row's own data, such as a value too large for the index.
  const Case cases[] = {
      {"connection to server at \"db\", port 5432 failed: FATAL:  password authentication failed for user \"s\" "
       "(SQLSTATE 08001)",
       CentralFault::Login},
      {"connection to server at \"db\" failed: FATAL:  no pg_hba.conf entry for host (SQLSTATE 08001)",
       CentralFault::Login},
      {"FATAL: invalid authorization (SQLSTATE 28000)", CentralFault::Login},
      {"connection to server at \"127.0.0.1\", port 1 failed: Connection refused (SQLSTATE 08001)",
       CentralFault::Unreachable},
      {"connection to server at \"db\" failed: timeout expired (SQLSTATE 08001)", CentralFault::Unreachable},
      {"Could not send Query(connection dead) (SQLSTATE 08S01)", CentralFault::Unreachable},
      {"Operation timed out (SQLSTATE HYT00)", CentralFault::Unreachable},
      {"[unixODBC][Driver Manager]Can't open lib 'x' : file not found (SQLSTATE 01000)", CentralFault::Unreachable},
      {"ODBC call failed", CentralFault::Unreachable},
      {"ERROR: permission denied for table burn_records;\nError while executing the query (SQLSTATE 42501)",
       CentralFault::Permission},
      {"ERROR: index row size 2712 exceeds btree version 4 maximum 2704 (SQLSTATE 54000)", CentralFault::Record},
      {"ERROR: new row violates check constraint \"uid_short\" (SQLSTATE 23514)", CentralFault::Record},
      {"ERROR: invalid input syntax for type timestamp with time zone: \"\" (SQLSTATE 22007)", CentralFault::Record},
      {"ERROR: relation \"burn_records\" does not exist (SQLSTATE 42P01)", CentralFault::Refused},
  };
  for (const Case& c : cases) EXPECT_EQ(classify_fault(c.text), c.fault) << c.text;
}

}  // namespace
}  // namespace quarn::records
