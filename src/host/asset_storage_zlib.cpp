#include "host/asset_storage.h"

#include <zlib.h>

#include <climits>

namespace quarn::host {

// Inflates one complete zlib stream (RFC 1950), as the build writes it.
Result<std::string> unpack_stored_asset(std::string_view stored) {
  if (stored.size() > UINT_MAX) return fail("stored document too large for zlib");
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return fail("cannot create a zlib decoder");
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stored.data()));
  stream.avail_in = static_cast<uInt>(stored.size());
  std::string output;
  char buffer[64 * 1024];
  // With fresh room for output on every call, inflate stops short (Z_BUF_ERROR) only when
  // the input ends before the stream does.
  int result = Z_OK;
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    output.append(buffer, sizeof buffer - stream.avail_out);
  }
  const std::string message = stream.msg ? stream.msg : "";
  const uInt left = stream.avail_in;
  inflateEnd(&stream);
  switch (result) {
    case Z_STREAM_END:
      if (left != 0) return fail("trailing bytes after the zlib stream");
      return output;
    case Z_BUF_ERROR:
      return fail("truncated zlib stream");
    default:
      return fail("corrupt zlib stream" + (message.empty() ? std::string() : ": " + message));
  }
}

}  // namespace quarn::host
