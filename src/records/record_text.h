#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "bridge/json.h"

namespace quarn::records {

// What a text column may hold, in bytes: far more than any UID, station or error line, and
// still a row the central table takes (its indexes hold a prefix, see central_database.h).
inline constexpr std::size_t kMaxTextBytes = 65536;
// NUL in a text (PostgreSQL's text cannot hold it): U+2400 SYMBOL FOR NULL, in both stores.
inline constexpr std::string_view kNulStandIn = "\xE2\x90\x80";

// A text as both stores keep it: valid UTF-8 (each malformed part one U+FFFD), NUL as
// kNulStandIn, at most kMaxTextBytes (cut at a character's end). The same for the texts a
// lookup is given, so that a UID is found as it was recorded.
std::string storable_text(std::string_view text);

// The record (a JSON object with the record columns) made storable: every text column by
// storable_text, an empty or unreadable time as null. When a text had to change, its bytes
// as given are kept in hex at the end of `last_error` ("[station as given: 73 74 ff fe]"),
// so nothing the tool or the settings said is lost.
Json storable_record(Json record);

}  // namespace quarn::records
