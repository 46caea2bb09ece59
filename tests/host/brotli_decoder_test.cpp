#include "host/brotli_decoder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "host/asset_catalog.h"
#include "host/embedded_assets.h"
#include "platform/process.h"

namespace quarn::host {
namespace {

namespace fs = std::filesystem;

class BrotliRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("quarn-brotli-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Compresses `content` with the same `brotli` tool and quality as the build does.
  std::string compress(const std::string& content) {
    fs::path input = dir_ / "input";
    fs::path output = dir_ / "input.br";
    std::ofstream(input, std::ios::binary) << content;
    platform::CompletedProcess run = platform::run_to_completion(
        QUARN_BROTLI_TOOL, {"--best", "--force", "--output=" + output.string(), input.string()});
    EXPECT_TRUE(run.started) << run.error;
    EXPECT_EQ(run.exit_code, 0) << run.standard_error;
    std::ifstream in(output, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path dir_;
};

std::string random_bytes(std::size_t size) {
  std::mt19937 generator(42);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xff);
  return bytes;
}

TEST_F(BrotliRoundTrip, DecodesWhatTheBuildToolEncoded) {
  std::string every_byte;
  for (int i = 0; i < 256; ++i) every_byte += static_cast<char>(i);
  std::string text;
  for (int i = 0; i < 40000; ++i) text += "<div class=\"row\">Board " + std::to_string(i % 8) + " 烧录</div>\n";

  for (const std::string& content :
       {std::string(), std::string("<!doctype html>"), every_byte, text, random_bytes(1024 * 1024 + 17)}) {
    std::string error;
    auto decoded = brotli_decompress(compress(content), error);
    ASSERT_TRUE(decoded.has_value()) << error;
    EXPECT_EQ(decoded->size(), content.size());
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
    std::string error;
    auto decoded = brotli_decompress(d.bytes, error);
    EXPECT_FALSE(decoded.has_value()) << d.what;
    EXPECT_NE(error.find(d.error), std::string::npos) << d.what << ": " << error;
  }
}

// The documents compiled into this build went through brotli, embed-assets' escaping and
// the compiler: each must decode, and the routes must find the entry document.
TEST(EmbeddedDocuments, DecodeAndServeTheEntryDocument) {
  auto assets = embedded_assets();
  if (assets.empty()) GTEST_SKIP() << "built without interface documents";
  for (const EmbeddedAsset& asset : assets) {
    EXPECT_EQ(asset.path.substr(0, 1), "/");
    std::string error;
    EXPECT_TRUE(brotli_decompress(asset.compressed, error).has_value()) << asset.path << ": " << error;
  }
  AssetCatalog catalog(assets);
  const EmbeddedAsset* entry = catalog.resolve("/log-window?batch_num=2&locale=en");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->path, "/index.html");
  std::string error;
  std::string html = brotli_decompress(entry->compressed, error).value_or("");
  EXPECT_NE(html.find("<html"), std::string::npos) << html.substr(0, 200);
}

}  // namespace
}  // namespace quarn::host
