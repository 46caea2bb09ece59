/*
 * Decompresses a Brotli stream held in memory, collecting the output in pieces of up to 64 KiB
 * until the decoder reports an end or an error. The decoder state has a single owner that frees it
 * on every return path.
 */
#include "host/brotli_decoder.h"

#include <brotli/decode.h>

#include <memory>

namespace quarn::host {

Result<std::string> brotli_decompress(std::string_view compressed) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return fail("cannot create a Brotli decoder");
  std::string output;
  auto* next_in = reinterpret_cast<const uint8_t*>(compressed.data());
  size_t available_in = compressed.size();
  char buffer[64 * 1024];
  for (;;) {
    // The output window starts afresh on each pass, while the decoder itself advances the input
    // position and count.
    auto* next_out = reinterpret_cast<uint8_t*>(buffer);
    size_t available_out = sizeof buffer;
    BrotliDecoderResult result =
        BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // Appended before the result is examined, since the call that finishes the stream can also
    // deliver output.
    output.append(buffer, sizeof buffer - available_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (available_in != 0) return fail("trailing bytes after the Brotli stream");
        return output;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // All the input was offered from the start, so a request for more means the stream was cut
        // short.
        return fail("truncated Brotli stream");
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return fail(std::string("corrupt Brotli stream: ") +
                    BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get())));
    }
  }
}

}  // namespace quarn::host
