/*
 * Puts brotli_decompress and the asset lookup built on it to the test with streams made while the
 * test runs. The fixture's compress() runs the external tool in a scratch folder, and the tests
 * decode the result, damage it, or put it into a small AssetCatalog that serve_asset answers from.
 * The last test needs neither fixture nor tool: it reads the assets linked into the binary and is
 * skipped when there are none.
 */
#include "host/brotli_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "host/asset_catalog.h"
#include "host/asset_response.h"
#include "host/embedded_assets.h"
#include "platform/process.h"
#include "support/test_files.h"

namespace quarn::host {
namespace {

class BrotliRoundTrip : public ::testing::Test {
 protected:
  // Compresses `content` with the same `brotli` tool and quality as the build does.
  std::string compress(const std::string& content) {
    // Both file names are fixed, so a second call in one test writes over the files of the first;
    // --force lets the tool replace the existing output. Earlier results stay valid because the
    // bytes are returned as a string.
    const auto input = dir_.write("input", content);
    const auto output = dir_.path() / "input.br";
    Result<platform::CompletedProcess> run = platform::run_to_completion(
        QUARN_BROTLI_TOOL, {"--best", "--force", "--output=" + output.string(), input.string()});
    // ASSERT_TRUE returns without a value and so cannot stand in a function that returns a string.
    // A failed start is recorded here, and the check below keeps run from being dereferenced.
    EXPECT_TRUE(run) << run.error();
    if (run) { EXPECT_EQ(run->exit_code, 0) << run->standard_error; }
    return quarn::testing::read_file(output);
  }

  quarn::testing::TempDir dir_{"brotli"};
};

std::string random_bytes(std::size_t size) {
  // The fixed seed gives the same bytes on every run, so a failure can be repeated. Such bytes
  // hardly compress, which keeps the stream about as long as the content.
  std::mt19937 generator(42);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xff);
  return bytes;
}

TEST_F(BrotliRoundTrip, DecodesWhatTheBuildToolEncoded) {
  std::string every_byte;
  for (int i = 0; i < 256; ++i) every_byte += static_cast<char>(i);
  std::string text;
  // Each line is 38 bytes in UTF-8, so the text comes to 1,520,000 bytes from a very small stream:
  // the output has to grow far beyond the input.
  for (int i = 0; i < 40000; ++i) text += "<div class=\"row\">Board " + std::to_string(i % 8) + " 烧录</div>\n";

  for (const std::string& content :
       {std::string(), std::string("<!doctype html>"), every_byte, text, random_bytes(1024 * 1024 + 17)}) {
    auto decoded = brotli_decompress(compress(content));
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->size(), content.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of content.
    EXPECT_TRUE(*decoded == content);
  }
}

TEST_F(BrotliRoundTrip, RefusesDamagedStreams) {
  std::string stream = compress(random_bytes(200000));
  struct Damage {
    const char* what;
    std::string bytes;
    const char* error;
  };
  std::string flipped = stream;
  flipped[0] = static_cast<char>(flipped[0] ^ 0x5a);
  const Damage cases[] = {
      {"truncated", stream.substr(0, stream.size() / 2), "truncated"},
      {"empty", std::string(), "truncated"},
      {"trailing bytes", stream + "xyz", "trailing"},
      {"not Brotli", std::string("plain text, not compressed at all"), "corrupt"},
      {"damaged header", flipped, ""},
  };
  for (const Damage& d : cases) {
    auto decoded = brotli_decompress(d.bytes);
    ASSERT_FALSE(decoded) << d.what;
    EXPECT_NE(decoded.error().find(d.error), std::string::npos) << d.what << ": " << decoded.error();
  }
}

// What the quarn:// scheme answers, whichever engine carries the request.
TEST_F(BrotliRoundTrip, ServesTheDocumentOfAnAddressWithItsType) {
  const std::string index = compress("<html>entry</html>");
  const std::string script = compress("console.log(1)");
  const EmbeddedAsset assets[] = {
      {"/index.html", index},
      {"/assets/app.JS", script},
      {"/broken.css", "not brotli"},
  };
  AssetCatalog catalog(assets);
  // type_or_error is the exact MIME type when body is set, otherwise the beginning of the error
  // text.
  struct Case {
    const char* uri;
    const char* body;  // nullptr: refused with `error`
    const char* type_or_error;
  };
  // Query and fragment take no part in the lookup, and a route such as /log-window, which is no
  // asset, gets the entry document. The host must match as a whole: app.evil is refused although
  // it starts with app. /broken.css is found, then fails in decoding.
  const Case cases[] = {
      {"quarn://app", "<html>entry</html>", "text/html"},
      {"quarn://app/", "<html>entry</html>", "text/html"},
      {"quarn://app?x=1", "<html>entry</html>", "text/html"},
      {"quarn://app/log-window?batch_num=2&locale=en", "<html>entry</html>", "text/html"},
      {"quarn://app/assets/app.JS#top", "console.log(1)", "text/javascript"},
      {"quarn://app/broken.css", nullptr, "asset /broken.css is damaged: corrupt Brotli stream: "},
      {"quarn://app.evil/index.html", nullptr, "asset not found"},
      {"http://localhost:3000/", nullptr, "asset not found"},
      {"", nullptr, "asset not found"},
  };
  for (const Case& c : cases) {
    auto served = serve_asset(catalog, c.uri);
    if (c.body) {
      ASSERT_TRUE(served) << c.uri << ": " << served.error();
      EXPECT_EQ(served->body, c.body) << c.uri;
      EXPECT_EQ(served->mime_type, c.type_or_error) << c.uri;
    } else {
      ASSERT_FALSE(served) << c.uri;
      // rfind with position 0 can match only at the start, so this is a prefix test; the decoder's
      // own detail may follow.
      EXPECT_EQ(served.error().rfind(c.type_or_error, 0), 0u) << c.uri << ": " << served.error();
    }
  }
  // Without even the entry document there is nothing to serve.
  const EmbeddedAsset only_script[] = {{"/assets/app.JS", script}};
  auto missing = serve_asset(AssetCatalog(only_script), "quarn://app/log-window");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "asset not found");
}

// The documents compiled into this build went through brotli, embed-assets' escaping and
// the compiler: each must decode, and the routes must find the entry document.
TEST(EmbeddedDocuments, DecodeAndServeTheEntryDocument) {
  auto assets = embedded_assets();
  if (assets.empty()) GTEST_SKIP() << "built without interface documents";
  for (const EmbeddedAsset& asset : assets) {
    EXPECT_EQ(asset.path.substr(0, 1), "/");
    auto decoded = brotli_decompress(asset.compressed);
    // EXPECT rather than ASSERT, so one bad document does not hide the state of the rest.
    EXPECT_TRUE(decoded) << asset.path << ": " << decoded.error();
  }
  // The catalog is a temporary that ends with this statement, so what is served must not point
  // into it.
  auto served = serve_asset(AssetCatalog(assets), "quarn://app/log-window?batch_num=2&locale=en");
  ASSERT_TRUE(served) << served.error();
  EXPECT_EQ(served->mime_type, "text/html");
  EXPECT_NE(served->body.find("<html"), std::string::npos) << served->body.substr(0, 200);
}

}  // namespace
}  // namespace quarn::host
