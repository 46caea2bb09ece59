#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace quarn {

// One item of a child's output stream: a line (terminator kept) or an error text.
struct OutputItem {
  enum class Kind { Line, Error };
  Kind kind;
  std::string text;
  // For an error about a line that is not UTF-8: the line's own bytes.
  std::string bytes;
};

// Splits a child's output stream into lines the way the tool's output is relayed:
// reads of 8192 bytes; a line ends at the first LF in the data at hand, else at the first
// CR there, else reading goes on; the terminator stays on the line; what is left at end
// of stream is a last line. A line that is not strict UTF-8 becomes an error describing
// the fault. A read failure becomes an error with the system's text and ends the stream.
// No line is longer than `max_line` bytes: a line that reaches the bound before its
// terminator is delivered as it is, cut before a multi-byte character that would straddle
// the bound, so memory stays bounded.
// When reading was stopped (PipeRead::stopped()) the complete lines at hand are still
// delivered; an unterminated rest is dropped, as the stream has not ended.
class OutputLineReader {
 public:
  static constexpr std::size_t kReadSize = 8192;
  static constexpr std::size_t kMaxLine = std::size_t{1} << 20;

  explicit OutputLineReader(platform::PipeReader& source, std::size_t max_line = kMaxLine);

  // The next item, or nothing once the stream has ended.
  std::optional<OutputItem> next();

  // Every item that the data at hand yields, after one more read when it yields none:
  // the same items as next() in the same order, grouped by read, so a relay can hand
  // over what one read produced at once. Empty once the stream has ended.
  std::vector<OutputItem> next_batch();

 private:
  // The next item from the data at hand, without reading.
  std::optional<OutputItem> take_ready();
  // One read into the data at hand; an error item when the read failed.
  std::optional<OutputItem> read_more();
  OutputItem take(std::size_t end);

  platform::PipeReader& source_;
  std::size_t max_line_;
  std::string held_;
  std::size_t start_ = 0;    // held_[0, start_) has been handed out
  std::size_t scanned_ = 0;  // held_[start_, scanned_) holds neither LF nor CR
  bool ended_ = false;
};

// A PipeReader over bytes already collected (a finished program's output), so they can be
// split by the same rules.
class BytesReader final : public platform::PipeReader {
 public:
  explicit BytesReader(std::string_view bytes) : bytes_(bytes) {}
  Result<platform::PipeRead> read(char* buffer, std::size_t size) override;

 private:
  std::string_view bytes_;
};

}  // namespace quarn
