#include "flashing/output_line_reader.h"

#include <algorithm>
#include <cstring>

#include "text/utf8.h"

namespace quarn {

OutputLineReader::OutputLineReader(platform::PipeReader& source, std::size_t max_line)
    : source_(source), max_line_(std::max<std::size_t>(max_line, 4)) {}

// Hands out held_[start_, end). Handed-out bytes stay in held_ until the next read, so a
// read that yields many lines costs no moving of the rest per line.
OutputItem OutputLineReader::take(std::size_t end) {
  std::string_view line = std::string_view(held_).substr(start_, end - start_);
  start_ = end;
  scanned_ = end;
  if (Status valid = check_utf8(line); !valid) return {OutputItem::Kind::Error, valid.error(), std::string(line)};
  return {OutputItem::Kind::Line, std::string(line)};
}

std::optional<OutputItem> OutputLineReader::take_ready() {
  const std::string_view at_hand = std::string_view(held_).substr(start_);
  // Only bytes not looked at before can hold a terminator.
  const std::size_t scanned = scanned_ - start_;
  const std::string_view fresh = at_hand.substr(scanned);
  std::size_t end = std::string_view::npos;
  if (auto lf = fresh.find('\n'); lf != std::string_view::npos) {
    end = scanned + lf + 1;
  } else if (auto cr = fresh.find('\r'); cr != std::string_view::npos) {
    end = scanned + cr + 1;
  }
  if (end != std::string_view::npos && end > max_line_) {
    // A terminator beyond the bound does not lengthen the line: the bytes within the
    // bound are split as if nothing after them had arrived yet (a CR there ends the
    // line, else it is cut), so where reads end never changes the lines.
    const std::size_t cr = fresh.substr(0, max_line_ - std::min(scanned, max_line_)).find('\r');
    end = cr != std::string_view::npos ? scanned + cr + 1 : utf8_cut_position(at_hand, max_line_);
  }
  if (end != std::string_view::npos) return take(start_ + end);
  scanned_ = held_.size();
  if (at_hand.size() >= max_line_) return take(start_ + utf8_cut_position(at_hand, max_line_));
  if (ended_ && !at_hand.empty()) return take(held_.size());
  return std::nullopt;
}

std::optional<OutputItem> OutputLineReader::read_more() {
  held_.erase(0, start_);
  scanned_ -= start_;
  start_ = 0;

  char buffer[kReadSize];
  Result<platform::PipeRead> got = source_.read(buffer, sizeof buffer);
  if (!got || got->kind == platform::PipeRead::Kind::Stopped) {
    // The stream is read no further; an unterminated rest is dropped with it.
    ended_ = true;
    held_.clear();
    scanned_ = 0;
    if (got) return std::nullopt;
    return OutputItem{OutputItem::Kind::Error, got.error()};
  }
  if (got->kind == platform::PipeRead::Kind::Ended) {
    ended_ = true;
  } else {
    held_.append(buffer, got->size);
  }
  return std::nullopt;
}

std::optional<OutputItem> OutputLineReader::next() {
  for (;;) {
    if (auto item = take_ready()) return item;
    if (ended_) return std::nullopt;
    if (auto failure = read_more()) return failure;
  }
}

std::vector<OutputItem> OutputLineReader::next_batch() {
  std::vector<OutputItem> items;
  for (;;) {
    while (auto item = take_ready()) items.push_back(std::move(*item));
    if (!items.empty() || ended_) return items;
    if (auto failure = read_more()) {
      items.push_back(std::move(*failure));
      return items;
    }
  }
}

Result<platform::PipeRead> BytesReader::read(char* buffer, std::size_t size) {
  std::size_t n = std::min(size, bytes_.size());
  if (n == 0) return platform::PipeRead::ended();
  std::memcpy(buffer, bytes_.data(), n);
  bytes_.remove_prefix(n);
  return platform::PipeRead::bytes(n);
}

}  // namespace quarn
