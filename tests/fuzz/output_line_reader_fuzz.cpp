// The tool-output line reader. The fuzzer chooses the line bound and the size of every
// read the pipe yields; the rest of the input is the stream. Checked on every input:
//  - a line holds LF only as its last byte, and CR only last or before a final LF (LF in
//    the data at hand ends a line before CR does); an unterminated line holds neither;
//  - no line is longer than the bound;
//  - for valid UTF-8 the lines are the stream, in order, with no error;
//  - for valid UTF-8 without CR, how the stream is split into reads never changes the
//    lines (a CR ends a line only when no LF is at hand, so it depends on the reads; so
//    does where a cut falls in bytes that are not UTF-8).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "flashing/output_line_reader.h"
#include "fuzz/fuzz_check.h"
#include "text/utf8.h"

namespace {

// Yields the stream in reads of the chosen sizes (cycling), never more than asked for.
class ChunkedReader final : public quarn::platform::PipeReader {
 public:
  ChunkedReader(std::string_view bytes, std::vector<std::size_t> sizes) : bytes_(bytes), sizes_(std::move(sizes)) {}
  quarn::Result<quarn::platform::PipeRead> read(char* buffer, std::size_t size) override {
    std::size_t n = std::min({size, bytes_.size(), sizes_[next_++ % sizes_.size()]});
    std::memcpy(buffer, bytes_.data(), n);
    bytes_.remove_prefix(n);
    return n > 0 ? quarn::platform::PipeRead::bytes(n) : quarn::platform::PipeRead::ended();
  }

 private:
  std::string_view bytes_;
  std::vector<std::size_t> sizes_;
  std::size_t next_ = 0;
};

std::vector<quarn::OutputItem> read_all(std::string_view stream, std::vector<std::size_t> sizes, std::size_t bound) {
  ChunkedReader source(stream, std::move(sizes));
  quarn::OutputLineReader reader(source, bound);
  std::vector<quarn::OutputItem> items;
  while (auto item = reader.next()) items.push_back(std::move(*item));
  return items;
}

bool same_lines(const std::vector<quarn::OutputItem>& a, const std::vector<quarn::OutputItem>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const auto& x, const auto& y) { return x.kind == y.kind && x.text == y.text; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const std::size_t bound = provider.ConsumeIntegralInRange<std::size_t>(4, 40);
  std::vector<std::size_t> sizes(provider.ConsumeIntegralInRange<std::size_t>(1, 8));
  for (std::size_t& s : sizes) s = provider.ConsumeIntegralInRange<std::size_t>(1, 64);
  const std::string stream = provider.ConsumeRemainingBytesAsString();

  const std::vector<quarn::OutputItem> items = read_all(stream, sizes, bound);
  std::string joined;
  for (const quarn::OutputItem& item : items) {
    if (item.kind == quarn::OutputItem::Kind::Error) continue;
    const std::string& line = item.text;
    FUZZ_CHECK(!line.empty());
    FUZZ_CHECK(line.size() <= bound);
    FUZZ_CHECK(quarn::is_valid_utf8(line));
    const std::size_t lf = line.find('\n');
    FUZZ_CHECK(lf == std::string::npos || lf == line.size() - 1);
    const std::size_t cr = line.find('\r');
    FUZZ_CHECK(cr == std::string::npos || cr == line.size() - 1 || (lf != std::string::npos && cr < lf));
    if (lf == std::string::npos && cr != std::string::npos) FUZZ_CHECK(cr == line.size() - 1);
    joined += line;
  }
  if (!quarn::is_valid_utf8(stream)) return 0;
  FUZZ_CHECK(joined == stream);
  FUZZ_CHECK(
      std::none_of(items.begin(), items.end(), [](const auto& i) { return i.kind == quarn::OutputItem::Kind::Error; }));
  if (stream.find('\r') == std::string::npos) {
    FUZZ_CHECK(same_lines(items, read_all(stream, {quarn::OutputLineReader::kReadSize}, bound)));
    FUZZ_CHECK(same_lines(items, read_all(stream, {1}, bound)));
  }
  return 0;
}
