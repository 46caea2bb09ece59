/*
 * Feeds scripted output through OutputLineReader and checks which lines and errors come out, in
 * what order and after how many reads. Two fake pipe readers take the place of a real process: one
 * replays a list of chunks, the other makes a fixed amount of text without terminators. The reader
 * under test pulls from the fake it was built on, so the fake is created first and its counters
 * can be checked afterwards. Helpers drain the reader and mark every item, so that one comparison
 * covers kind, text and order.
 */
#include "flashing/output_line_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace quarn {
namespace {

// Hands out one scripted chunk per read: each chunk is the data at hand after a pause.
// A chunk starting with "!" is a read failure with the rest as the system's text; "~" is
// the answer of a reader that was stopped.
class ChunkReader final : public platform::PipeReader {
 public:
  explicit ChunkReader(std::vector<std::string> chunks) : chunks_(chunks.begin(), chunks.end()) {}
  Result<platform::PipeRead> read(char* buffer, std::size_t size) override {
    ++reads;
    if (chunks_.empty()) return platform::PipeRead::ended();
    std::string& chunk = chunks_.front();
    // Not removed from the queue, so a stopped source stays stopped on later reads and the chunks
    // behind it are out of reach.
    if (chunk == "~") return platform::PipeRead::stopped();
    if (!chunk.empty() && chunk[0] == '!') {
      // The text is copied out before the pop, since chunk refers to the element that goes away.
      // The chunks behind a failure stay readable, so a reader that went on after one would
      // deliver "never\n" and be noticed.
      Failure failure = fail(chunk.substr(1));
      chunks_.pop_front();
      return failure;
    }
    // A chunk larger than the buffer is handed out in pieces: the rest stays at the front for the
    // next read.
    std::size_t n = std::min(size, chunk.size());
    std::memcpy(buffer, chunk.data(), n);  // NOLINT(bugprone-not-null-terminated-result): bytes, not a C string
    chunk.erase(0, n);
    if (chunk.empty()) chunks_.pop_front();
    return platform::PipeRead::bytes(n);
  }
  int reads = 0;

 private:
  std::deque<std::string> chunks_;
};

// "L:" marks a line, "E:" an error.
std::string mark(const OutputItem& item) { return (item.kind == OutputItem::Kind::Line ? "L:" : "E:") + item.text; }

std::vector<std::string> drain(OutputLineReader& reader) {
  std::vector<std::string> items;
  while (auto item = reader.next()) items.push_back(mark(*item));
  return items;
}

std::vector<std::vector<std::string>> drain_batches(OutputLineReader& reader) {
  std::vector<std::vector<std::string>> batches;
  // An empty batch means the end, so a read that completes no line must not show up as an empty
  // batch: the loop would stop early.
  for (auto batch = reader.next_batch(); !batch.empty(); batch = reader.next_batch()) {
    batches.emplace_back();
    for (const OutputItem& item : batch) batches.back().push_back(mark(item));
  }
  return batches;
}

TEST(OutputLineReader, SplitsLikeTheToolRelay) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> expected;
  };
  // A CR ends a line only if the data at hand has no LF: "x\ry\nz\r" is cut after the LF first,
  // and then "z\r" at its CR. Terminators stay part of the line. The index in a UTF-8 error counts
  // bytes from the start of its own line: in "ab\xff\n" the bad byte is at 2. Such an error takes
  // the place of that line, and reading goes on.
  const std::vector<Case> cases = {
      {"LF lines", {"a\nb\n"}, {"L:a\n", "L:b\n"}},
      {"CRLF stays whole", {"a\r\nb\r\n"}, {"L:a\r\n", "L:b\r\n"}},
      {"CR then pause", {"45%\r", "46%\r"}, {"L:45%\r", "L:46%\r"}},
      {"CR inside a burst with LF", {"45%\r46%\r\n"}, {"L:45%\r46%\r\n"}},
      {"LF wins over an earlier CR", {"x\ry\nz\r"}, {"L:x\ry\n", "L:z\r"}},
      {"CR then text without terminator", {"45%\rtail"}, {"L:45%\r", "L:tail"}},
      {"a line across reads", {"ab", "cd", "e\n"}, {"L:abcde\n"}},
      {"no terminator at the end", {"one\n", "tail"}, {"L:one\n", "L:tail"}},
      {"empty stream", {}, {}},
      {"empty lines", {"\n\r\n"}, {"L:\n", "L:\r\n"}},
      {"character split across reads", {"caf\xc3", "\xa9\n"}, {"L:caf\xc3\xa9\n"}},
      {"invalid UTF-8 then valid lines",
       {"ok\n", "ab\xff\n", "fine\n"},
       {"L:ok\n", "E:invalid utf-8 sequence of 1 bytes from index 2", "L:fine\n"}},
      {"invalid tail at the end", {"ok\n\xe2\x82"}, {"L:ok\n", "E:incomplete utf-8 byte sequence from index 0"}},
      {"read failure ends the stream",
       {"a\nheld", "!Input/output error", "never\n"},
       {"L:a\n", "E:Input/output error"}},
      {"stopped: complete lines stay, the unterminated rest goes", {"a\nb\rheld", "~", "never\n"}, {"L:a\n", "L:b\r"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChunkReader source(c.chunks);
    OutputLineReader reader(source);
    EXPECT_EQ(drain(reader), c.expected);

    // Batches hold the same items in the same order.
    ChunkReader again(c.chunks);
    OutputLineReader batching(again);
    std::vector<std::string> flat;
    for (const auto& batch : drain_batches(batching)) flat.insert(flat.end(), batch.begin(), batch.end());
    EXPECT_EQ(flat, c.expected);
  }
}

TEST(OutputLineReader, ABatchHoldsWhatOneReadCompleted) {
  // "c" is held back after the first read and joins "d\n" in the second batch. "f" completes
  // nothing, so the third batch takes two reads. "h" comes out once the stream has ended. That
  // makes five reads with data and one for the end, which is not asked for again.
  ChunkReader source({"a\nb\nc", "d\ne\n", "f", "g\r", "h"});
  OutputLineReader reader(source);
  EXPECT_EQ(drain_batches(reader),
            (std::vector<std::vector<std::string>>{{"L:a\n", "L:b\n"}, {"L:cd\n", "L:e\n"}, {"L:fg\r"}, {"L:h"}}));
  EXPECT_EQ(source.reads, 6);  // the last one saw the end of the stream
}

TEST(OutputLineReader, DeliversAtOnceWithoutWaitingForMoreData) {
  // After "45%\r" the reader must not read again before handing the line out: the tool
  // is pausing, and a read would block until its next update.
  ChunkReader source({"45%\r", "46%\n"});
  OutputLineReader reader(source);
  auto first = reader.next();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->text, "45%\r");
  EXPECT_EQ(source.reads, 1);
}

TEST(OutputLineReader, CutsUnterminatedOutputAtTheBound) {
  struct Case {
    const char* name;
    std::size_t bound;
    std::vector<std::string> chunks;
    std::vector<std::string> expected;
  };
  const std::string euro = "\xe2\x82\xac";
  // The bound counts bytes, terminator included, and the euro sign has three. With a bound of 8,
  // "abcdef" and the sign need 9, so the cut moves back to 6; with 9 the sign just fits. In
  // "ab\rcdef\n" with a bound of 4, the first four bytes hold a CR but no LF, so "ab\r" goes out;
  // "cdef" then fills the bound and leaves the LF as a line of its own.
  const std::vector<Case> cases = {
      {"plain", 8, {"abcdefghij"}, {"L:abcdefgh", "L:ij"}},
      {"across reads", 4, {"ab", "cdef", "g\n"}, {"L:abcd", "L:efg\n"}},
      {"a character straddling the bound stays whole", 8, {"abcdef" + euro + "x"}, {"L:abcdef", "L:" + euro + "x"}},
      {"a character ending at the bound", 9, {"abcdef" + euro + "x"}, {"L:abcdef" + euro, "L:x"}},
      {"a read ending inside a character at the bound", 8, {"abcdef\xe2\x82", "\xac\n"}, {"L:abcdef", "L:" + euro + "\n"}},
      {"a terminator before the bound wins", 8, {"ab\ncdefghijk"}, {"L:ab\n", "L:cdefghij", "L:k"}},
      // The same lines as "across reads": the terminator arriving in the same read changes nothing.
      {"a terminator beyond the bound does not lengthen the line", 4, {"abcdefg\n"}, {"L:abcd", "L:efg\n"}},
      {"a CR within the bound ends the line when the LF is beyond it", 4, {"ab\rcdef\n"}, {"L:ab\r", "L:cdef", "L:\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChunkReader source(c.chunks);
    OutputLineReader reader(source, c.bound);
    EXPECT_EQ(drain(reader), c.expected);
  }
}

// Endless output without a terminator, produced on demand.
class EndlessReader final : public platform::PipeReader {
 public:
  explicit EndlessReader(std::size_t total) : left_(total) {}
  Result<platform::PipeRead> read(char* buffer, std::size_t size) override {
    std::size_t n = std::min(size, left_);
    std::memset(buffer, 'x', n);
    left_ -= n;
    // Records the size asked for, not the size given, so the last short read does not matter.
    largest_read = std::max(largest_read, size);
    return n > 0 ? platform::PipeRead::bytes(n) : platform::PipeRead::ended();
  }
  std::size_t largest_read = 0;

 private:
  std::size_t left_;
};

TEST(OutputLineReader, OneMebibyteLinesFromUnterminatedOutput) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  EndlessReader source(3 * kMiB + 100);
  // No bound is passed: the sizes below show the default one.
  OutputLineReader reader(source);
  std::vector<std::size_t> sizes;
  while (auto item = reader.next()) {
    ASSERT_EQ(item->kind, OutputItem::Kind::Line);
    sizes.push_back(item->text.size());
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{kMiB, kMiB, kMiB, 100}));
  EXPECT_EQ(source.largest_read, 8192u);
}

}  // namespace
}  // namespace quarn
