/*
 * Checks the path from a listing of installed driver packages to the reported inventory. Console
 * bytes are decoded to text, the text is parsed into records, and the records are matched against
 * fixed driver names to give one version string per name. Name lookup, error texts and the record
 * parser are also tested alone, which helps to trace a broken inventory to its stage. The serial
 * port test stands apart and asks the real machine.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "devices/driver_catalog.h"
#include "devices/driver_names.h"
#include "devices/driver_service.h"
#include "devices/driver_store_parser.h"
#include "platform/serial_ports.h"
#include "support/test_files.h"
#include "text/decoding.h"

namespace quarn {
namespace {

namespace fs = std::filesystem;


std::string fixture(const std::string& name) {
  return testing::read_file(fs::path(QUARN_FIXTURES_DIR) / "drivers" / name);
}

// A name matches as a whole with ASCII case ignored: a space added at either end, or one missing
// inside, is enough to find nothing, and a miss is a null pointer.
TEST(DriverCatalog, Lookup) {
  struct Case {
    std::string name;
    const char* expected;  // the row's name, or nullptr
  };
  const std::vector<Case> cases = {
      {kCh341, "USB to Serial Driver (CH341)"},
      {"usb to serial driver (ch341)", "USB to Serial Driver (CH341)"},
      {"USB DRIVER (ADB, FASTBOOT, DFU)", "USB Driver (ADB, Fastboot, DFU)"},
      {kCh341 + " ", nullptr},
      {" " + kCh341, nullptr},
      {"USB to Serial Driver(CH341)", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DriverCatalogEntry* entry = find_catalog_entry(c.name);
    if (c.expected == nullptr) {
      EXPECT_EQ(entry, nullptr);
    } else {
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(entry->name, c.expected);
    }
  }
  // Only ASCII letters fold: a non-ASCII byte must be identical.
  EXPECT_TRUE(ascii_equal_ignoring_case("Ä-x", "Ä-X"));
  // 0x84 and 0xA4 differ in bit 0x20 alone, just as 'A' and 'a' do, so a fold that sets that bit
  // without checking for a letter would call these two equal.
  EXPECT_FALSE(ascii_equal_ignoring_case("\xC3\x84", "\xC3\xA4"));
}

// The detail is appended as given: the space after y survives, and an empty detail still leaves
// the colon and space of the prefix.
TEST(DriverError, ChineseFormats) {
  EXPECT_EQ(DriverError::command_failed("x").text, "系统命令执行失败: x");
  EXPECT_EQ(DriverError::invalid_argument("y ").text, "无效参数: y ");
  EXPECT_EQ(DriverError::command_failed("").text, "系统命令执行失败: ");
}

TEST(DriverStoreParser, RecordsAndFields) {
  // Published Name opens a record even without a colon, which leaves the name empty; before.inf
  // comes ahead of the first record and is dropped. Lines split at the first colon, and blanks, CR
  // and the ideographic space U+3000 are trimmed around label and value. Of a repeated field the
  // later value stays, here 2.0.
  const std::string text =
      "Original Name: before.inf\n"
      "Published Name\n"
      "Original Name:a.inf\n"
      "Published Name : oem2.inf\n"
      "Provider Name:   Vendor: with: colons  \r\n"
      "provider name: lower case label is ignored\n"
      "Provider  Name: double space label is ignored\n"
      "Driver Version: 1.0\n"
      "Driver Version: 2.0\n"
      "no colon on this line\n"
      "\xE3\x80\x80 Class GUID\t: {guid}\xE3\x80\x80\n"
      "Signer Name: S\n"
      "Class Name: C\n";
  const std::vector<DriverStoreRecord> records = DriverStoreParser::parse(text);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].published_name, "");
  EXPECT_EQ(records[0].original_name, "a.inf");
  EXPECT_EQ(records[1].published_name, "oem2.inf");
  EXPECT_EQ(records[1].original_name, "");
  EXPECT_EQ(records[1].provider_name, "Vendor: with: colons");
  EXPECT_EQ(records[1].driver_version, "2.0");
  EXPECT_EQ(records[1].class_guid, "{guid}");
  EXPECT_EQ(records[1].signer_name, "S");
  EXPECT_EQ(records[1].class_name, "C");
  EXPECT_TRUE(DriverStoreParser::parse("Original Name: x\nDriver Version: 1\n").empty());
}

TEST(DriverInventory, EveryEncodingGivesTheSameInventory) {
  const Json expected = {{kWinUsb, "06/21/2006 6.1.7600.16385"}, {kCh341, "01/30/2019 3.5.2019.1"}};
  for (const char* name : {"enum_en_ascii.txt", "enum_zh_gbk.txt", "enum_zh_utf16le_bom.txt", "enum_zh_utf8_bom.txt"}) {
    SCOPED_TRACE(name);
    auto records = parse_driver_store_output(decode_console_output(fixture(name)));
    ASSERT_TRUE(records.ok()) << records.error();
    // Four records give two inventory entries: the inventory goes by the known driver names, and
    // packages that match none of them leave no trace.
    ASSERT_EQ(records->size(), 4u);
    std::ostringstream out;
    EXPECT_EQ(build_driver_inventory(*records, out).dump(), expected.dump());
    EXPECT_EQ(out.str(), kWinUsb + " is installed\n" + kCh341 + " is installed\n");
  }
}

// Both names appear in the inventory whatever the listing holds, with "" where no matching record
// gives a version. A record has to match in file name and provider together.
TEST(DriverInventory, Shapes) {
  struct Case {
    const char* title;
    std::string listing;
    std::string expected;  // dump of the inventory
  };
  const std::vector<Case> cases = {
      {"no record at all", "Microsoft PnP Utility\n\nNo driver packages found.\n",
       R"J({"USB Driver (ADB, Fastboot, DFU)":"","USB to Serial Driver (CH341)":""})J"},
      {"labels in another language", "Nom publié : oem3.inf\nNom d'origine : dfu_winusb.inf\n",
       R"J({"USB Driver (ADB, Fastboot, DFU)":"","USB to Serial Driver (CH341)":""})J"},
      {"matching record without a version",
       "Published Name: oem1.inf\nOriginal Name: ch341ser.inf\nProvider Name: wch.cn\n",
       R"J({"USB Driver (ADB, Fastboot, DFU)":"","USB to Serial Driver (CH341)":""})J"},
      {"right file, wrong provider",
       "Published Name: o\nOriginal Name: dfu_winusb.inf\nProvider Name: wch.cn\n"
       "Driver Version: 9\n",
       R"J({"USB Driver (ADB, Fastboot, DFU)":"","USB to Serial Driver (CH341)":""})J"},
      {"first of two equal records wins",
       "Published Name: a\nOriginal Name: dfu_winusb.inf\nProvider Name: tavexa, inc.\nDriver Version: 1\n"
       "Published Name: b\nOriginal Name: DFU_WINUSB.INF\nProvider Name: Tavexa, Inc.\nDriver Version: 2\n",
       R"J({"USB Driver (ADB, Fastboot, DFU)":"1","USB to Serial Driver (CH341)":""})J"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    auto records = parse_driver_store_output(c.listing);
    ASSERT_TRUE(records.ok()) << records.error();
    std::ostringstream out;
    EXPECT_EQ(build_driver_inventory(*records, out).dump(), c.expected);
  }
  // Blank text is an error, unlike text without a record, which parses to an empty list in the
  // first case above.
  for (const char* blank : {"", " \r\n\t\n", "\xE3\x80\x80\n"}) {
    auto records = parse_driver_store_output(blank);
    ASSERT_FALSE(records.ok());
    EXPECT_EQ(records.error(), "系统命令执行失败: pnputil output is empty");
  }
}

// The ports depend on the machine, so an empty list passes too.
TEST(SerialPorts, EnumerationSucceedsHere) {
  auto names = platform::enumerate_serial_ports();
  ASSERT_TRUE(names.ok()) << names.error();
  for (const std::string& name : *names) EXPECT_FALSE(name.empty());
}

}  // namespace
}  // namespace quarn
