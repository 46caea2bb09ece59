#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarn::records {

// Milliseconds since 1970-01-01 UTC, now.
std::int64_t now_ms();
// "2026-12-17T10:32:05.120+08:00": the moment in the system's local time, with its offset.
std::string iso_local(std::int64_t epoch_ms);
// The moment an ISO 8601 text with an offset (or "Z") names, in milliseconds; nothing when
// the text is not one.
std::optional<std::int64_t> parse_iso(std::string_view text);

}  // namespace quarn::records
