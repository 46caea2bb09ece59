#pragma once

#include <future>
#include <ostream>
#include <string>

#include "platform/process.h"

namespace quarn::platform {

// Readable test messages for a read's answer.
inline void PrintTo(const PipeRead& read, std::ostream* out) {
  switch (read.kind) {
    case PipeRead::Kind::Bytes:
      *out << read.size << " bytes";
      return;
    case PipeRead::Kind::Ended:
      *out << "end of stream";
      return;
    case PipeRead::Kind::Stopped:
      *out << "stopped";
      return;
  }
}

}  // namespace quarn::platform

namespace quarn::testing {

// Reads a child's pipe the way the tests of started children do.

// What the reads brought, and the answer of the last one (the first that brought no bytes).
struct PipeText {
  std::string text;
  Result<platform::PipeRead> last = platform::PipeRead::ended();
};

// Reads `pipe` until a read brings no bytes: the stream's end, a stop or a failure.
inline PipeText read_until_no_bytes(platform::PipeReader& pipe) {
  PipeText read;
  char buffer[4096];
  while ((read.last = pipe.read(buffer, sizeof buffer)) && read.last->kind == platform::PipeRead::Kind::Bytes) {
    read.text.append(buffer, read.last->size);
  }
  return read;
}

// The bytes of one read of at most `size` bytes; empty when it brought none.
inline std::string read_once(platform::PipeReader& pipe, std::size_t size = 4096) {
  std::string buffer(size, '\0');
  Result<platform::PipeRead> got = pipe.read(buffer.data(), size);
  buffer.resize(got && got->kind == platform::PipeRead::Kind::Bytes ? got->size : 0);
  return buffer;
}

// The bytes `pipe` brings until it brings no more.
inline std::string read_all(platform::PipeReader& pipe) { return read_until_no_bytes(pipe).text; }

// read_until_no_bytes on a thread of its own, for a test that stops or ends the child
// while the read may be blocked.
inline std::future<PipeText> read_in_background(platform::PipeReader& pipe) {
  return std::async(std::launch::async, [&pipe] { return read_until_no_bytes(pipe); });
}

}  // namespace quarn::testing
