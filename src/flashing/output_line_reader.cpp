#include "flashing/output_line_reader.h"

#include <algorithm>
#include <cstring>

#include "text/utf8.h"

namespace quarn {

OutputLineReader::OutputLineReader(platform::PipeReader& source, std::size_t max_line)
    : source_(source), max_line_(std::max<std::size_t>(max_line, 4)) {}

OutputItem OutputLineReader::take(std::size_t length) {
  std::string line = held_.substr(0, length);
  held_.erase(0, length);
  scanned_ = 0;
  if (Status valid = check_utf8(line); !valid) return {OutputItem::Kind::Error, valid.error()};
  return {OutputItem::Kind::Line, std::move(line)};
}

std::optional<OutputItem> OutputLineReader::next() {
  for (;;) {
    // Only bytes not looked at before can hold a terminator.
    const std::string_view fresh = std::string_view(held_).substr(scanned_);
    if (auto lf = fresh.find('\n'); lf != std::string_view::npos) return take(scanned_ + lf + 1);
    if (auto cr = fresh.find('\r'); cr != std::string_view::npos) return take(scanned_ + cr + 1);
    scanned_ = held_.size();
    if (held_.size() >= max_line_) return take(utf8_cut_position(held_, max_line_));
    if (ended_) {
      if (held_.empty()) return std::nullopt;
      return take(held_.size());
    }

    char buffer[kReadSize];
    std::string error;
    long n = source_.read(buffer, sizeof buffer, error);
    if (n < 0) {
      // The stream is read no further; bytes held so far are dropped with it.
      ended_ = true;
      held_.clear();
      scanned_ = 0;
      return OutputItem{OutputItem::Kind::Error, std::move(error)};
    }
    if (n == 0) {
      ended_ = true;
      continue;
    }
    held_.append(buffer, static_cast<std::size_t>(n));
  }
}

long BytesReader::read(char* buffer, std::size_t size, std::string&) {
  std::size_t n = std::min(size, bytes_.size());
  std::memcpy(buffer, bytes_.data(), n);
  bytes_.remove_prefix(n);
  return static_cast<long>(n);
}

}  // namespace quarn
