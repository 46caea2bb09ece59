// The report's times and seconds from the moments a run's records hold, in the station's
// time zone, as the progress window writes them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>

#include "flashing/burn_report.h"

namespace quarn {
namespace {

// The process's time zone for one test.
class TimeZone {
 public:
  // Setting the variable alone changes just the environment; tzset makes the C library take it
  // over. The old value is copied first, as setenv may invalidate the pointer.
  explicit TimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~TimeZone() {
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  // A copy would restore the zone a second time, at the end of its own scope.
  TimeZone(const TimeZone&) = delete;
  TimeZone& operator=(const TimeZone&) = delete;

 private:
  std::optional<std::string> old_;
};

// 2025-03-01T14:05:09.000Z
constexpr std::int64_t kMarch1 = 1740837909000;

TEST(ReportTime, IsTheLocalTimeWithItsOffsetToTheSecond) {
  struct Case {
    const char* name;
    const char* zone;  // POSIX TZ text
    std::int64_t epoch_ms;
    const char* text;
  };
  // POSIX zone texts count hours west of Greenwich, so the sign is turned round: "CST-8" is +08:00
  // and "NST+3:30" is -03:30, which makes 14:05:09 into 10:35:09. Flooring matters before 1970: -1
  // ms belongs to second -1, while a division that cuts towards zero would give second 0, already
  // in 1970.
  const std::vector<Case> cases = {
      {"east of Greenwich", "CST-8", kMarch1, "2025-03-01T22:05:09+08:00"},
      {"a fraction is cut, never rounded up", "CST-8", kMarch1 + 999, "2025-03-01T22:05:09+08:00"},
      {"west, with half an hour", "NST+3:30", kMarch1, "2025-03-01T10:35:09-03:30"},
      {"Greenwich itself", "UTC0", kMarch1, "2025-03-01T14:05:09+00:00"},
      {"the last second of a day", "CST-8", 1740844799500, "2025-03-01T23:59:59+08:00"},
      {"the next day's first", "CST-8", 1740844800000, "2025-03-02T00:00:00+08:00"},
      {"the last day of a leap February", "UTC0", 1709164800000, "2024-02-29T00:00:00+00:00"},
      {"summer time's offset on a summer day", "CET-1CEST,M3.5.0,M10.5.0/3", 1751371200000,
       "2025-07-01T14:00:00+02:00"},
      {"the winter's on a winter day", "CET-1CEST,M3.5.0,M10.5.0/3", 1735732800000, "2025-01-01T13:00:00+01:00"},
      {"before 1970 the second is floored too", "UTC0", -1, "1969-12-31T23:59:59+00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TimeZone zone(c.zone);
    EXPECT_EQ(report_time(c.epoch_ms), c.text);
  }
}

TEST(ReportSeconds, OneDecimalHalvesUpAndNothingForATimeGoneBack) {
  struct Case {
    std::int64_t from, to;
    const char* text;
  };
  // 12250 ms lies exactly between 12.2 and 12.3 and goes up, where printf-style rounding of 12.25
  // commonly gives 12.2. An end before the start, even by 1 ms, gives an empty text and not "0.0",
  // which stands for no time passed.
  const std::vector<Case> cases = {
      {0, 0, "0.0"},
      {0, 49, "0.0"},
      {0, 50, "0.1"},
      {1000, 13299, "12.3"},
      {0, 12250, "12.3"},
      {0, 3600000, "3600.0"},
      {5000, 4999, ""},
      // Across midnight and a change of the clocks' offset alike: the moments' difference.
      {1740844798700, 1740844803200, "4.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " .. " + std::to_string(c.to));
    EXPECT_EQ(report_seconds(c.from, c.to), c.text);
  }
}

// A recorded board's row: every column from the record; the finish and the seconds only
// for a board that finished.
TEST(RecordedRow, TakesEveryColumnAndFinishesOnlyAFinishedBoard) {
  // Set before any row is made, since the expected texts carry this zone's offset.
  TimeZone zone("CST-8");
  struct Case {
    const char* name;
    RecordedBoard record;
    std::string csv_line;
  };
  // The result decides first: the unfinished board has a finish moment in its record, yet both its
  // finish and its seconds stay empty. Seconds need both moments, so a finish without a start is
  // still written but has none. In the first row 12345 ms after 22:05:09 gives 22:05:21 and 12.3.
  // Empty columns keep their commas, so every line has twelve fields.
  const std::vector<Case> cases = {
      {"a success",
       {2, "COM4", "", "U-2", "8 GB", "success", kMarch1, kMarch1 + 12345, "WO-1", "SN-2", "1"},
       "2,COM4,,U-2,8 GB,success,2025-03-01T22:05:09+08:00,2025-03-01T22:05:21+08:00,12.3,WO-1,SN-2,1"},
      {"a failure on an address",
       {3, "", "192.168.1.10", "", "", "failed", kMarch1, kMarch1 + 2000, "", "", "0"},
       "3,,192.168.1.10,,,failed,2025-03-01T22:05:09+08:00,2025-03-01T22:05:11+08:00,2.0,,,0"},
      {"unfinished: closed at the run's end, but never finished",
       {4, "COM5", "", "", "", "unfinished", kMarch1, kMarch1 + 60000, "", "", "0"},
       "4,COM5,,,,unfinished,2025-03-01T22:05:09+08:00,,,,,0"},
      {"a finish without a start: no seconds",
       {5, "COM6", "", "", "", "success", std::nullopt, kMarch1, "", "", ""},
       "5,COM6,,,,success,,2025-03-01T22:05:09+08:00,,,,"},
      {"a success without a finish time",
       {6, "", "", "", "", "success", kMarch1, std::nullopt, "", "", ""},
       "6,,,,,success,2025-03-01T22:05:09+08:00,,,,,"},
  };
  // The literal is split after \xBF because the b of "board" is a hex digit and would be read as
  // part of the escape.
  const std::string header =
      "\xEF\xBB\xBF"
      "board,port,board_ip,uid,storage,result,started,finished,seconds,work_order,board_serial,rework\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(burn_report_csv({recorded_row(c.record)}), header + c.csv_line + "\r\n");
  }
}

}  // namespace
}  // namespace quarn
