// Until the Windows build stores its documents with zlib and decodes them in the core:
// the decoder the core's serve_asset calls, inflating the zlib streams of the fixtures.
#include <zlib.h>

#include "host/brotli_decoder.h"

namespace quarn::host {

Result<std::string> brotli_decompress(std::string_view compressed) {
  std::string output(1 << 16, '\0');
  uLongf size = static_cast<uLongf>(output.size());
  if (uncompress(reinterpret_cast<Bytef*>(output.data()), &size, reinterpret_cast<const Bytef*>(compressed.data()),
                 static_cast<uLong>(compressed.size())) != Z_OK)
    return fail("corrupt zlib stream");
  output.resize(size);
  return output;
}

}  // namespace quarn::host
