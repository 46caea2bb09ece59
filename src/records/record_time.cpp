/*
 * Converts between epoch milliseconds and ISO 8601 text that carries a UTC offset. Both directions
 * rest on the same day count: iso_local uses it to work out the offset the platform applied to the
 * local fields, and parse_iso uses it to turn written fields into a moment and then takes the
 * written offset away. The functions share no state.
 */
#include "records/record_time.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "platform/local_time.h"

namespace quarn::records {
namespace {

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as the end of the year before, which puts a leap day last in the
  // counted year.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of a year that starts on 1 March: 1 March gives 0 and 1 January gives 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 Gregorian years have 146097 days, and the last constant moves day 0 to 1970-01-01.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Rounds down where plain division rounds toward zero. For -1 ms, floor_div(-1, 1000) is -1, so
// iso_local prints 999 ms of the second before 1970 and not a negative fraction.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string iso_local(std::int64_t epoch_ms) {
  const std::int64_t seconds = floor_div(epoch_ms, 1000);
  const int millis = static_cast<int>(epoch_ms - seconds * 1000);
  const std::tm local = platform::local_time(static_cast<std::time_t>(seconds));
  // The offset is what the local fields say minus the moment itself.
  const std::int64_t as_utc = days_from_civil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                                              static_cast<unsigned>(local.tm_mday)) *
                                  86400 +
                              local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  const std::int64_t offset_minutes = (as_utc - seconds) / 60;
  // The sign is printed by itself, so -210 minutes splits into 3 and 30 and reads "-03:30".
  const std::int64_t magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis,
                offset_minutes < 0 ? '-' : '+', static_cast<int>(magnitude / 60), static_cast<int>(magnitude % 60));
  return text;
}

std::optional<std::int64_t> parse_iso(std::string_view text) {
  int year, month, day, hour, minute, second;
  int consumed = 0;
  const std::string copy(text);
  // The %n is not counted in the result, so 6 means that all the date and time fields were read.
  if (std::sscanf(copy.c_str(), "%4d-%2d-%2d%*[T ]%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second,
                  &consumed) != 6) {
    return std::nullopt;
  }
  std::size_t at = static_cast<std::size_t>(consumed);
  std::int64_t millis = 0;
  if (at < copy.size() && copy[at] == '.') {
    int digits = 0;
    ++at;
    while (at < copy.size() && copy[at] >= '0' && copy[at] <= '9') {
      // Digits after the third are dropped without rounding, and short fractions are filled up:
      // ".1" is 100 ms, ".1239" is 123 ms.
      if (digits < 3) millis = millis * 10 + (copy[at] - '0');
      ++digits, ++at;
    }
    for (; digits < 3; ++digits) millis *= 10;
  }
  std::int64_t offset_seconds = 0;
  if (at < copy.size() && (copy[at] == 'Z' || copy[at] == 'z')) {
    ++at;
  } else if (at < copy.size() && (copy[at] == '+' || copy[at] == '-')) {
    int oh = 0, om = 0;
    if (std::sscanf(copy.c_str() + at + 1, "%2d:%2d", &oh, &om) < 1) return std::nullopt;
    offset_seconds = (oh * 3600 + om * 60) * (copy[at] == '-' ? -1 : 1);
    at = copy.size();
  } else {
    // Without an offset the text names no single moment, so it is refused.
    return std::nullopt;
  }
  const std::int64_t seconds = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                               hour * 3600 + minute * 60 + second - offset_seconds;
  return seconds * 1000 + millis;
}

}  // namespace quarn::records
