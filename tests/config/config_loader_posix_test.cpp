#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/config_directory.h"
#include "config/config_loader.h"
#include "support/test_files.h"

namespace quarn {
namespace {

namespace fs = std::filesystem;

using testing::TempDir;

// What one load leaves behind: the document or failure, and the texts written to the output and
// error streams, kept apart so that a test can tell on which one a line appeared.
struct Loaded {
  Result<Json> result;
  std::string out;
  std::string err;
};

Loaded load(const fs::path& dir) {
  std::ostringstream out, err;
  ConfigLoader loader(dir, out, err);
  // The two texts start empty and are filled after the load has returned, so they hold everything
  // it printed, also when it failed.
  Loaded loaded{loader.load_all_configs(), "", ""};
  loaded.out = out.str();
  loaded.err = err.str();
  return loaded;
}

// Smallest common file that names one product folder, k2. Cases whose subject is another file use
// it to get past the products check.
const std::string kCommon = R"({"products":[{"product_config":"k2"}]})";

TEST(ConfigLoader, ExactConsoleLinesAndDocumentForOneProduct) {
  TempDir dir;
  dir.write("product_config/common_config.json", R"({"version":"1","products":[{"product_config":"k2"}]})");
  dir.write("product_config/k2/k2.json", R"({"name":"K2","support_link_type":["usb"]})");
  dir.write("burn_flow_config.json", R"({"usb":{"fastboot":{}}})");
  Loaded loaded = load(dir.path());
  ASSERT_TRUE(loaded.result.ok()) << loaded.result.error();
  // The product is stored under its own name member, K2, not under its folder k2. The loader's two
  // members follow those of the common file, product configurations first, although the burn flow
  // file is read earlier.
  EXPECT_EQ(loaded.result->dump(),
            R"({"version":"1","products":[{"product_config":"k2"}],"product_configs":{"K2":{"name":"K2",)"
            R"("support_link_type":["usb"]}},"burn_flow_config":{"usb":{"fastboot":{}}}})");
  const std::string c = dir.path().string();
  // Comparing the whole text fixes the order of the steps as well as the wording: common file,
  // burn flow file, product folders, merge. An added, dropped or moved console line makes this
  // test fail.
  EXPECT_EQ(loaded.out,
            "Starting configuration loading process\n"
            "Loading common config from: " +
                c +
                "/product_config/common_config.json\n"
                "Reading JSON file: " +
                c +
                "/product_config/common_config.json\n"
                "Loading burn flow config from: " +
                c +
                "/burn_flow_config.json\n"
                "Reading JSON file: " +
                c +
                "/burn_flow_config.json\n"
                "Processing 1 products\n"
                "Loading product configurations from: " +
                c +
                "/product_config/k2\n"
                "Scanning product config directory: " +
                c +
                "/product_config/k2\n"
                "Processing product config file: " +
                c +
                "/product_config/k2/k2.json\n"
                "Added product 'K2' configuration to map\n"
                "Adding product 'K2' to combined config\n"
                "Merging all configurations\n"
                "Configuration loading completed\n");
  EXPECT_EQ(loaded.err, "");
}

// The shipped sample configuration: products in listing order, and K2's defaults need no
// correction on a first start (usb link with a fastboot mode, emmc, secure).
TEST(ConfigLoader, SampleInstalledConfiguration) {
  // The sample files are reached from the fixtures folder by going up two levels, so this test
  // reads the real configs folder and depends on its content.
  Loaded loaded = load(fs::path(QUARN_FIXTURES_DIR) / ".." / ".." / "configs");
  ASSERT_TRUE(loaded.result.ok()) << loaded.result.error();
  const Json& doc = *loaded.result;
  std::vector<std::string> products;
  for (const auto& [name, _] : doc["product_configs"].items()) products.push_back(name);
  // Comparing vectors checks the order too, which a set would hide. A product added to the sample
  // configuration has to be added here as well.
  EXPECT_EQ(products, (std::vector<std::string>{"K2", "TVLK2", "TVLM300", "TVLM800"}));
  const Json& k2 = doc["product_configs"]["K2"];
  EXPECT_EQ(k2["support_link_type"][0], "usb");
  EXPECT_EQ(k2["support_storage_type"][0], "emmc");
  EXPECT_EQ(k2["support_firmware_type"][0], "secure");
  // The position of the first member matters, not just its presence: fastboot has to be the first
  // mode listed under usb.
  EXPECT_EQ(doc["burn_flow_config"]["usb"].begin().key(), "fastboot");
  std::set<std::string> modes, links;
  for (const auto& [link, m] : doc["burn_flow_config"].items()) {
    for (const auto& [mode, _] : m.items()) modes.insert(mode);
  }
  // Ties the two halves of the document together: a link type named by a product must also be a
  // member of burn_flow_config, or that product would offer a link without modes.
  for (const auto& [_, product] : doc["product_configs"].items()) {
    for (const auto& link : product["support_link_type"]) {
      links.insert(link.get<std::string>());
      EXPECT_TRUE(doc["burn_flow_config"].contains(link)) << link;
    }
  }
  // These two loops ask for inclusion, not equality. Further modes or links in the sample files
  // pass, while the loss of one listed here fails.
  for (const char* mode : {"fastboot", "dfu_fastboot", "xmodem_fastboot", "xmodem_xmodem"}) {
    EXPECT_TRUE(modes.count(mode)) << mode;
  }
  for (const char* link : {"usb", "serial", "ethernet", "serial_usb"}) EXPECT_TRUE(links.count(link)) << link;
  EXPECT_EQ(loaded.err, "");
}

// Member order of the combined document; each case is a set of files and the exact result.
TEST(ConfigLoader, MemberOrder) {
  // Files are pairs of a path below the temporary directory and its content; expected is the exact
  // compact dump, so member order counts.
  struct Case {
    const char* title;
    std::vector<std::pair<std::string, std::string>> files;
    std::string expected;
  };
  // An existing member keeps its place and takes the new value; a new one goes to the end. With X
  // from folder a, Y from b and X again from c, the result is X then Y, and X holds "v":2 from c.
  // Of the five products elements 1, "k2", {"product_config":7}, {"other":"k2"} and
  // {"product_config":"k2"}, just the last names a folder, yet the products array is passed on
  // unchanged. Without a burn flow file the member is still there, as an empty object.
  const std::vector<Case> cases = {
      {"burn_flow_config first in the common file keeps its place with the loader's value",
       {{"product_config/common_config.json",
         R"({"burn_flow_config":"old","products":[{"product_config":"k2"}],"z":1})"},
        {"product_config/k2/a.json", R"({"name":"K2"})"},
        {"burn_flow_config.json", R"({"serial":{},"usb":{}})"}},
       R"({"burn_flow_config":{"serial":{},"usb":{}},"products":[{"product_config":"k2"}],"z":1,)"
       R"("product_configs":{"K2":{"name":"K2"}}})"},
      {"product_configs in the common file keeps its place",
       {{"product_config/common_config.json", R"({"product_configs":null,"products":[]})"}},
       R"({"product_configs":{},"products":[],"burn_flow_config":{}})"},
      {"same name in two folders: first position, last document",
       {{"product_config/common_config.json",
         R"({"products":[{"product_config":"a"},{"product_config":"b"},{"product_config":"c"}]})"},
        {"product_config/a/x.json", R"({"name":"X","v":1})"},
        {"product_config/b/y.json", R"({"name":"Y"})"},
        {"product_config/c/x.json", R"({"name":"X","v":2})"}},
       R"({"products":[{"product_config":"a"},{"product_config":"b"},{"product_config":"c"}],)"
       R"("product_configs":{"X":{"name":"X","v":2},"Y":{"name":"Y"}},"burn_flow_config":{}})"},
      {"a folder listed twice equals listing it once",
       {{"product_config/common_config.json", R"({"products":[{"product_config":"a"},{"product_config":"a"}]})"},
        {"product_config/a/x.json", R"({"name":"X"})"}},
       R"({"products":[{"product_config":"a"},{"product_config":"a"}],"product_configs":{"X":{"name":"X"}},)"
       R"("burn_flow_config":{}})"},
      {"duplicate member inside a file: first position, last value",
       {{"product_config/common_config.json", R"({"a":1,"products":[],"a":2})"}},
       R"({"a":2,"products":[],"product_configs":{},"burn_flow_config":{}})"},
      {"unusable products elements are skipped but counted",
       {{"product_config/common_config.json",
         R"({"products":[1,"k2",{"product_config":7},{"other":"k2"},{"product_config":"k2"}]})"},
        {"product_config/k2/k2.json", R"({"name":"K2"})"}},
       R"({"products":[1,"k2",{"product_config":7},{"other":"k2"},{"product_config":"k2"}],)"
       R"("product_configs":{"K2":{"name":"K2"}},"burn_flow_config":{}})"},
      {"only *.json regular files directly inside a product folder are read",
       {{"product_config/common_config.json", kCommon},
        {"product_config/k2/k2.json", R"({"name":"K2"})"},
        {"product_config/k2/extra.JSON", R"({"name":"UPPER"})"},
        {"product_config/k2/notes.txt", R"({"name":"TXT"})"},
        {"product_config/k2/.json", R"({"name":"DOT"})"},
        {"product_config/k2/old.json/inner.json", R"({"name":"NESTED"})"}},
       R"({"products":[{"product_config":"k2"}],"product_configs":{"K2":{"name":"K2"}},"burn_flow_config":{}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // A new directory per case keeps files of an earlier case from being picked up by the folder
    // scan.
    TempDir dir;
    for (const auto& [path, content] : c.files) dir.write(path, content);
    Loaded loaded = load(dir.path());
    ASSERT_TRUE(loaded.result.ok()) << loaded.result.error();
    EXPECT_EQ(loaded.result->dump(), c.expected);
  }
}

TEST(ConfigLoader, EmptyProductsAndNoBurnFlow) {
  TempDir dir;
  dir.write("product_config/common_config.json", R"({"products":[]})");
  Loaded loaded = load(dir.path());
  ASSERT_TRUE(loaded.result.ok());
  // The leading line break ties the match to the start of a line, so the text cannot match in the
  // middle of another message.
  EXPECT_NE(loaded.out.find("\nNo burn_flow_config.json found, using empty config\n"), std::string::npos);
  EXPECT_NE(loaded.out.find("\nProcessing 0 products\n"), std::string::npos);
  // A missing burn flow file is no error, and the log must not claim that it was read.
  EXPECT_EQ(loaded.out.find("Reading JSON file: " + (dir.path() / "burn_flow_config.json").string()),
            std::string::npos);
}

// The product folder lies outside the configuration directory. An absolute product_config is used
// as it stands, the same outcome as joining paths with operator/, where an absolute right side
// discards the left.
TEST(ConfigLoader, AbsoluteProductFolderReplacesThePrefix) {
  TempDir dir, elsewhere;
  elsewhere.write("p/x.json", R"({"name":"X"})");
  // The nested braces build an array holding one object. Going through dump() quotes the path
  // correctly as a JSON string, which pasting it into a literal would not ensure.
  Json common = {{"products", Json::array({{{"product_config", (elsewhere.path() / "p").string()}}})}};
  dir.write("product_config/common_config.json", common.dump());
  Loaded loaded = load(dir.path());
  ASSERT_TRUE(loaded.result.ok()) << loaded.result.error();
  EXPECT_EQ((*loaded.result)["product_configs"].dump(), R"({"X":{"name":"X"}})");
  EXPECT_NE(loaded.out.find("Loading product configurations from: " + (elsewhere.path() / "p").string() + "\n"),
            std::string::npos);
}

// Three product problems that do not stop the load: a folder that is absent, a name that is not a
// string, and a file whose top level is an array. The last two get the same warning as a file with
// no name, and since nothing usable remains, product_configs is an empty object.
TEST(ConfigLoader, WarningsOnStandardError) {
  TempDir dir;
  dir.write("product_config/common_config.json",
            R"({"products":[{"product_config":"missing"},{"product_config":"k2"}]})");
  dir.write("product_config/k2/numbered.json", R"({"name":7})");
  dir.write("product_config/k2/array.json", R"([1,2])");
  Loaded loaded = load(dir.path());
  ASSERT_TRUE(loaded.result.ok()) << loaded.result.error();
  EXPECT_EQ((*loaded.result)["product_configs"], Json::object());
  const std::string p = dir.path().string() + "/product_config/";
  EXPECT_NE(loaded.err.find("Warning: Product config directory does not exist: " + p + "missing\n"), std::string::npos);
  EXPECT_NE(loaded.err.find("Warning: JSON file " + p + "k2/numbered.json is missing 'name' field\n"),
            std::string::npos);
  EXPECT_NE(loaded.err.find("Warning: JSON file " + p + "k2/array.json is missing 'name' field\n"), std::string::npos);
  // Warnings belong to the error stream alone; a copy among the progress lines would fail here.
  EXPECT_EQ(loaded.out.find("is missing"), std::string::npos);
}

// Every failure aborts the load with one outermost message; its cause is kept beneath.
TEST(ConfigLoader, FailureTable) {
  struct Case {
    const char* title;
    std::vector<std::pair<std::string, std::string>> files;
    std::string error;  // "$" stands for the configuration directory
    std::string out_line = "";
  };
  const std::string common = "product_config/common_config.json";
  const std::vector<Case> cases = {
      {"common file missing", {}, "Failed to read file: $/product_config/common_config.json"},
      {"common file invalid UTF-8",
       {{common, "{\"products\":[],\"x\":\"\xC3\x28\"}"}},
       "Failed to read file: $/product_config/common_config.json"},
      {"common file is a folder",
       {{common + "/inner", "x"}},
       "Failed to read file: $/product_config/common_config.json"},
      {"common file with a byte-order mark",
       {{common, "\xEF\xBB\xBF{\"products\":[]}"}},
       "Failed to parse JSON: $/product_config/common_config.json"},
      {"common file with a comment",
       {{common, "{\"products\":[]} // note"}},
       "Failed to parse JSON: $/product_config/common_config.json"},
      {"common file with a trailing comma",
       {{common, "{\"products\":[],}"}},
       "Failed to parse JSON: $/product_config/common_config.json"},
      {"common file with two values",
       {{common, "{\"products\":[]} {}"}},
       "Failed to parse JSON: $/product_config/common_config.json"},
      {"common file empty", {{common, ""}}, "Failed to parse JSON: $/product_config/common_config.json"},
      {"burn flow not JSON",
       {{common, kCommon}, {"burn_flow_config.json", "{usb:1}"}},
       "Failed to parse JSON: $/burn_flow_config.json"},
      {"burn flow is a folder",
       {{common, kCommon}, {"burn_flow_config.json/x", "{}"}},
       "Failed to read file: $/burn_flow_config.json"},
      {"burn flow error comes before a missing products array",
       {{common, "{}"}, {"burn_flow_config.json", "["}},
       "Failed to parse JSON: $/burn_flow_config.json"},
      {"products missing",
       {{common, R"({"product":[]})"}},
       "products array missing in common_config",
       "Missing products array in common_config\n"},
      {"products not an array",
       {{common, R"({"products":{"product_config":"k2"}})"}},
       "products array missing in common_config",
       "Missing products array in common_config\n"},
      {"common file is not an object",
       {{common, R"([{"products":[]}])"}},
       "products array missing in common_config",
       "Missing products array in common_config\n"},
      {"product folder is a file",
       {{common, kCommon}, {"product_config/k2", "not a folder"}},
       "Failed to read directory: $/product_config/k2"},
      {"product file invalid UTF-8",
       {{common, kCommon}, {"product_config/k2/k2.json", "{\"name\":\"\xFF\"}"}},
       "Failed to read file: $/product_config/k2/k2.json"},
      {"product file with a BOM",
       {{common, kCommon}, {"product_config/k2/k2.json", "\xEF\xBB\xBF{\"name\":\"K\"}"}},
       "Failed to parse JSON in file: $/product_config/k2/k2.json"},
      {"product file with a number out of range",
       {{common, kCommon}, {"product_config/k2/k2.json", R"({"name":"K","x":1e400})"}},
       "Failed to parse JSON in file: $/product_config/k2/k2.json"},
      {"one bad product file fails everything",
       {{common, R"({"products":[{"product_config":"a"},{"product_config":"b"}]})"},
        {"product_config/a/good.json", R"({"name":"A"})"},
        {"product_config/b/bad.json", R"({"name":"B",})"}},
       "Failed to parse JSON in file: $/product_config/b/bad.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TempDir dir;
    for (const auto& [path, content] : c.files) dir.write(path, content);
    Loaded loaded = load(dir.path());
    ASSERT_FALSE(loaded.result.ok());
    std::string expected = c.error;
    if (auto at = expected.find('$'); at != std::string::npos) expected.replace(at, 1, dir.path().string());
    EXPECT_EQ(loaded.result.error(), expected);
    EXPECT_EQ(loaded.out.find("Configuration loading completed"), std::string::npos);
    if (!c.out_line.empty()) { EXPECT_NE(loaded.out.find(c.out_line), std::string::npos); }
  }
}

// error() gives the outermost message, which names the file; cause() gives the reason below it,
// either the parser's position or the system's text.
TEST(ConfigLoader, ErrorChainKeepsTheCause) {
  TempDir dir;
  dir.write("product_config/common_config.json", "{\"products\":\n[1,]}");
  Loaded loaded = load(dir.path());
  ASSERT_FALSE(loaded.result.ok());
  // The second line of the file is [1,]} and the parser stops at the closing bracket after the
  // comma: [ is column 1, 1 is column 2, the comma is column 3 and ] is column 4.
  EXPECT_NE(loaded.result.cause().find("line 2, column 4"), std::string::npos) << loaded.result.cause();

  TempDir missing;
  // Nothing was written to this directory, so the common file does not exist and the cause is the
  // system's own text for that.
  loaded = load(missing.path());
  ASSERT_FALSE(loaded.result.ok());
  EXPECT_EQ(loaded.result.cause(), "No such file or directory");
}

TEST(ConfigDirectory, CandidateOrder) {
  // The executable is taken to be app/bin/quarn-gui below the root. The first candidate is configs
  // beside it, the second is Resources/configs beside its folder.
  struct Case {
    const char* title;
    std::vector<std::string> present;  // below the temporary root; a trailing '/' makes a folder
    std::string expected;              // relative to the root
  };
  // The last case shows that a candidate qualifies by existing, whatever its type: a regular file
  // named configs still wins over a real folder in Resources.
  const std::vector<Case> cases = {
      {"local and bundle: local wins", {"app/bin/configs/", "app/Resources/configs/"}, "app/bin/configs"},
      {"bundle only", {"app/Resources/configs/"}, "app/Resources/configs"},
      {"a regular file named configs qualifies", {"app/bin/configs", "app/Resources/configs/"}, "app/bin/configs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TempDir dir;
    for (const std::string& p : c.present) {
      // The trailing slash is the table's own mark for a folder; entries without it become regular
      // files with dummy content.
      if (p.ends_with('/')) {
        fs::create_directories(dir.path() / p);
      } else {
        dir.write(p, "x");
      }
    }
    std::ostringstream warnings;
    // The executable itself is not created, as its path alone is used. Paths compare element by
    // element without being resolved, so an answer that still contained ".." would not match.
    EXPECT_EQ(locate_config_directory(dir.path() / "app/bin/quarn-gui", warnings).value(), dir.path() / c.expected);
    EXPECT_EQ(warnings.str(), "");
  }
}

// With neither candidate present the answer is the fixed system path, returned as a success even
// when nothing exists there; the warning is then the sole sign of trouble.
TEST(ConfigDirectory, FallsBackToTheSystemLocation) {
  TempDir dir;
  std::ostringstream warnings;
  const fs::path found = locate_config_directory(dir.path() / "bin/quarn-gui", warnings).value();
  EXPECT_EQ(found.string(), "/usr/lib/quarn-gui/configs");
  // The warning depends on the machine running the test: where the system folder is installed it
  // would not be due, so the text is checked just when that folder is absent.
  if (!fs::exists("/usr/lib/quarn-gui/configs")) {
    EXPECT_EQ(warnings.str(), "WARNING: Neither local nor system config directory found\n");
  }
  // The executable in the root folder still reaches the system location.
  std::ostringstream root_warnings;
  // The parent of a path directly below the root is "/", which is not empty, so this is not the
  // missing-parent failure tested below.
  EXPECT_EQ(locate_config_directory(fs::path("/quarn-gui-test-nonexistent"), root_warnings).value().string(),
            "/usr/lib/quarn-gui/configs");
}

TEST(ConfigDirectory, UnrecoverableErrors) {
  std::ostringstream warnings;
  // An empty optional stands for an executable path that could not be determined.
  auto no_executable = locate_config_directory(std::nullopt, warnings);
  ASSERT_FALSE(no_executable);
  EXPECT_EQ(no_executable.error(), "Failed to get executable path");
  // A bare file name has an empty parent path, so there is no folder to start the search from.
  auto no_parent = locate_config_directory(fs::path("quarn-gui"), warnings);
  ASSERT_FALSE(no_parent);
  EXPECT_EQ(no_parent.error(), "Failed to get parent directory");
}

// Eight threads may make the first call at the same moment. All must receive the same non-empty
// path, whichever of them gets there first.
TEST(ConfigDirectory, FoundOnceForAllThreads) {
  std::vector<fs::path> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // The index is captured by value because the loop goes on changing it while threads run. Each
    // thread writes its own element of a vector that is not resized, so no lock is needed; join()
    // makes the results visible to the checks.
    threads.emplace_back([&seen, i] { seen[i] = config_directory().value(); });
  }
  for (auto& t : threads) t.join();
  for (const fs::path& p : seen) EXPECT_EQ(p, seen[0]);
  EXPECT_FALSE(seen[0].empty());
}

}  // namespace
}  // namespace quarn
