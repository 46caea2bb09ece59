// The Windows build stores the interface documents with zlib (Debian has no Brotli for
// mingw-w64): what tools/embed-assets/zlib-compress.js writes, unpack_stored_asset reads.
#include "host/asset_storage.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

#include "host/asset_catalog.h"
#include "host/asset_response.h"
#include "host/embedded_assets.h"

namespace quarn::host {
namespace {

// The stream the build writes: zlib's format (RFC 1950) at the best level.
std::string zlib_compress(const std::string& content) {
  // Goes in as the capacity, the worst case for this input, and comes back from compress2 as the
  // length actually written, hence the resize below.
  uLongf size = compressBound(static_cast<uLong>(content.size()));
  std::string out(size, '\0');
  // EXPECT rather than ASSERT, since ASSERT returns without a value and this function has to
  // return a string.
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(content.data()),
                      static_cast<uLong>(content.size()), Z_BEST_COMPRESSION),
            Z_OK);
  out.resize(size);
  return out;
}

std::string random_bytes(std::size_t size) {
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 generator(42);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xff);
  return bytes;
}

TEST(ZlibStorage, UnpacksWhatTheBuildStored) {
  std::string every_byte;
  // Includes the zero byte, so content treated as a C string anywhere would come back short.
  for (int i = 0; i < 256; ++i) every_byte += static_cast<char>(i);
  std::string text;
  // 38 bytes a line in UTF-8, about 1.5 MB in all, and highly repetitive: a small stream that
  // unpacks to a large document.
  for (int i = 0; i < 40000; ++i) text += "<div class=\"row\">Board " + std::to_string(i % 8) + " 烧录</div>\n";
  // Larger than the decoder's buffer many times over, and incompressible.
  for (const std::string& content :
       {std::string(), std::string("<!doctype html>"), every_byte, text, random_bytes(1024 * 1024 + 17)}) {
    auto unpacked = unpack_stored_asset(zlib_compress(content));
    ASSERT_TRUE(unpacked) << unpacked.error();
    EXPECT_EQ(unpacked->size(), content.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes; the size check
    // before it gives a readable hint.
    EXPECT_TRUE(*unpacked == content);
  }
}

TEST(ZlibStorage, RefusesDamagedStreams) {
  const std::string stream = zlib_compress(random_bytes(200000));
  std::string flipped_body = stream;
  flipped_body[stream.size() / 2] = static_cast<char>(flipped_body[stream.size() / 2] ^ 0x5a);
  std::string flipped_checksum = stream;
  // The stream ends with the checksum of the content, so here all data unpacks and only the final
  // comparison fails.
  flipped_checksum.back() = static_cast<char>(flipped_checksum.back() ^ 0x01);
  struct Damage {
    const char* what;
    std::string bytes;
    const char* error;
  };
  // Empty input counts as truncated, unlike a compressed empty document, which is a complete
  // stream. The plain text fails at the header: "pl" is 0x706c, or 28780, and a zlib header must
  // be a multiple of 31. For the damaged block only the common prefix is expected, as the check
  // that trips depends on where the flipped byte falls.
  const Damage cases[] = {
      {"truncated", stream.substr(0, stream.size() / 2), "truncated zlib stream"},
      {"empty", std::string(), "truncated zlib stream"},
      {"trailing bytes", stream + "xyz", "trailing bytes after the zlib stream"},
      {"not zlib", std::string("plain text, not compressed at all"), "corrupt zlib stream"},
      {"a damaged block", flipped_body, "corrupt zlib stream"},
      {"a wrong checksum", flipped_checksum, "corrupt zlib stream: incorrect data check"},
  };
  for (const Damage& d : cases) {
    auto unpacked = unpack_stored_asset(d.bytes);
    ASSERT_FALSE(unpacked) << d.what;
    // rfind from position 0 matches only at the start, so any detail after the expected text is
    // accepted.
    EXPECT_EQ(unpacked.error().rfind(d.error, 0), 0u) << d.what << ": " << unpacked.error();
  }
}

TEST(ZlibStorage, TheSchemeServesStoredDocumentsAndNamesADamagedOne) {
  const std::string index = zlib_compress("<html>entry</html>");
  const EmbeddedAsset assets[] = {{"/index.html", index}, {"/broken.css", "not zlib"}};
  AssetCatalog catalog(assets);
  // No asset has this path, so the entry document is served, and the MIME type follows that
  // document: the request itself has no extension.
  auto served = serve_asset(catalog, "quarn://app/log-window?batch_num=2&locale=en");
  ASSERT_TRUE(served) << served.error();
  EXPECT_EQ(served->body, "<html>entry</html>");
  EXPECT_EQ(served->mime_type, "text/html");
  // The damage surfaces when the document is served, not when the catalog is built, and leaves the
  // other asset usable.
  auto broken = serve_asset(catalog, "quarn://app/broken.css");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().rfind("asset /broken.css is damaged: corrupt zlib stream", 0), 0u) << broken.error();
}

// The documents compiled into this build went through zlib-compress.js under node,
// embed-assets under Wine and the cross compiler: each must unpack, and the routes must
// find the entry document.
TEST(ZlibStorage, TheCompiledInDocumentsUnpack) {
  auto assets = embedded_assets();
  if (assets.empty()) GTEST_SKIP() << "built without interface documents";
  for (const EmbeddedAsset& asset : assets) {
    auto unpacked = unpack_stored_asset(asset.compressed);
    // EXPECT lets the loop go on, so one run names every document that does not unpack.
    EXPECT_TRUE(unpacked) << asset.path << ": " << unpacked.error();
  }
  auto served = serve_asset(AssetCatalog(assets), "quarn://app/log-window?batch_num=2&locale=en");
  ASSERT_TRUE(served) << served.error();
  EXPECT_EQ(served->mime_type, "text/html");
  EXPECT_NE(served->body.find("<html"), std::string::npos) << served->body.substr(0, 200);
}

}  // namespace
}  // namespace quarn::host
