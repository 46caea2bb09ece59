// The service commands end to end: the real bridge-driver, run as a child process from a
// temporary installation with its own configs, user folder, PATH and working directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/bridge_driver.h"

namespace quarn::testing {
namespace {

namespace fs = std::filesystem;

// A stage with its own configs, user folder, PATH and working directory; nothing of the
// test's own environment reaches the driver.
class BridgeDriver : public ::testing::Test {
 protected:
  // The members are initialised before this body runs, so root_ already points at the stage
  // folder.
  BridgeDriver() {
    for (const char* d : {"home", "bin", "work", "images"}) fs::create_directories(root_ / d);
    // The product `gone` is listed without a folder of its own, so loading has to cope with a
    // missing product; k2 is the complete one.
    write("app/configs/product_config/common_config.json",
          R"({"products":[{"product_config":"k2"},{"product_config":"gone"}],"vendor":"T"})");
    write("app/configs/product_config/k2/k2.json", R"({"name":"K2","support_link_type":["usb"]})");
    write("app/configs/burn_flow_config.json", R"({"usb":{"fastboot":{},"dfu_fastboot":{}}})");
  }
  fs::path write(const std::string& relative, const std::string& content) { return stage_.write(relative, content); }
  void script(const std::string& relative, const std::string& body) { stage_.script(relative, body); }

  // Sends the requests and collects the answer lines by id. With `between`, that shell
  // step runs once the first requests are answered, before `later` is sent to the same process.
  std::map<std::string, std::string> run(const std::vector<Json>& requests, const std::string& between = "",
                                         const std::vector<Json>& later = {}) {
    // Without `between` there is only this step, and `later` is not sent.
    std::vector<Step> steps{{0, requests}};
    // The request count is the number of answer lines to wait for. With one request, the feed
    // polls the output file until one line starting with an id is there, then runs the shell step
    // and sends `later`.
    if (!between.empty()) steps.push_back(Step{0, later, requests.size(), between});
    // The positional values are the steps, the environment, the flag for a clean environment and
    // the setup fragment. PATH holds only the stage's bin, so a command the test did not put there
    // is not found by name. The setup must end in && because run_with places it directly before
    // the feed's brace group.
    DriverOutput out =
        stage_.run_with({steps,
                         {"HOME=" + (root_ / "home").string(), "XDG_CONFIG_HOME=" + (root_ / "home/.config").string(),
                          "PATH=" + (root_ / "bin").string()},
                         true,
                         "cd work &&"});
    // The exit code is empty when the shell could not be run, so that fails here too.
    EXPECT_EQ(out.exit_code, 0);
    // Both texts are replaced on each call, so a test that runs the driver twice sees only the
    // last run's output.
    stdout_ = out.console_text();
    stderr_ = out.errors;
    std::map<std::string, std::string> answers;
    for (const Json& line : out.lines) {
      // Events carry no id and are skipped. Dumping keeps the members in the order received, so
      // the expected strings in the tests also fix that order.
      if (line.contains("id")) answers[line["id"].get<std::string>()] = line.dump();
    }
    return answers;
  }

  // Must stay declared before root_, which is initialised from it. The false leaves out the
  // simulated tool, which these commands do not need.
  DriverStage stage_{false};
  const fs::path root_ = stage_.path();
  std::string stdout_;
  std::string stderr_;
};

// Ids are strings here because run uses them as map keys.
Json call(const std::string& id, const std::string& cmd, Json args = Json::object()) {
  return request(id, cmd, std::move(args));
}

TEST_F(BridgeDriver, ConfigurationPartitionsAndSerialPorts) {
  write("images/a_gpt.json", R"({"emmc":{"gpt":{"base_name":"gpt"},"boot":{"base_name":"boot"},)"
                             R"("system":{"base_name":"system","fs_type":"ext4"}}})");
  // Only boot gets an image, so the listing below must say true for boot and false for system.
  write("images/boot.img", "x");
  const std::string images = (root_ / "images").string();
  auto answers = run({call("cfg", "get_app_configs"), call("parts", "get_storage_partitions", {{"dirPath", images}}),
                      call("nodir", "get_storage_partitions"),
                      call("badparts", "get_storage_partitions", {{"dirPath", images + "/none"}}),
                      call("ports", "list_serial_ports"), call("lang", "load_language")});
  // The members of common_config.json come first, then the loaded products and the burn flow. The
  // product is keyed K2, as its `name` has it, not k2 like its folder. `gone` stays in the product
  // list but has no entry among the loaded configs.
  EXPECT_EQ(answers["cfg"],
            R"({"id":"cfg","ok":{"products":[{"product_config":"k2"},{"product_config":"gone"}],"vendor":"T",)"
            R"("product_configs":{"K2":{"name":"K2","support_link_type":["usb"]}},)"
            R"("burn_flow_config":{"usb":{"fastboot":{},"dfu_fastboot":{}}}}})");
  // The gpt entry is not listed, and boot, which has no fs_type, shows null.
  EXPECT_EQ(answers["parts"], R"({"id":"parts","ok":["boot - base_name: boot - exists: true - fs_type: null",)"
                              R"("system - base_name: system - exists: false - fs_type: ext4"]})");
  EXPECT_EQ(answers["nodir"],
            R"({"id":"nodir","error":"missing required argument `dirPath` for command `get_storage_partitions`"})");
  EXPECT_EQ(answers["badparts"],
            R"({"id":"badparts","error":"Error: Target path does not exist: )" + images + R"(/none"})");
  // With no saved language file the answer is the default, not an error.
  EXPECT_EQ(answers["lang"], R"({"id":"lang","ok":"en"})");
  // Indexing the map with an absent id would give an empty string, which Json::parse rejects by
  // throwing.
  ASSERT_TRUE(answers.count("ports"));
  const Json ports = Json::parse(answers["ports"]);
  ASSERT_TRUE(ports.contains("ok")) << answers["ports"];
  // The ports depend on the machine, so only the shape of the answer is checked.
  EXPECT_TRUE(ports["ok"].is_array());
  EXPECT_NE(stdout_.find("Configuration loading completed\n"), std::string::npos);
  EXPECT_NE(stderr_.find("Warning: Product config directory does not exist: " + (root_ / "app/configs").string() +
                         "/product_config/gone\n"),
            std::string::npos);
  // Loading the language must not create the settings folder as a side effect.
  EXPECT_FALSE(fs::exists(root_ / "home/.config"));
}

TEST_F(BridgeDriver, LanguageSurvivesRestarts) {
  auto answers = run({call("save", "save_language", {{"lang", "zh-CN"}})});
  EXPECT_EQ(answers["save"], R"({"id":"save","ok":null})");
  EXPECT_EQ(read_file(root_ / "home/.config/com.tavexa.quarn.gui/user_language.json"), R"({"lang":"zh-CN"})");
  // Each run starts a new process, so zh-CN can only come from the file. The null language must be
  // refused, but its wording is left open.
  answers = run({call("load", "load_language"), call("bad", "save_language", {{"lang", nullptr}})});
  EXPECT_EQ(answers["load"], R"({"id":"load","ok":"zh-CN"})");
  EXPECT_TRUE(Json::parse(answers["bad"]).contains("error")) << answers["bad"];

  write("home/.config/com.tavexa.quarn.gui/user_language.json", R"({"language":"zh-CN"})");
  answers = run({call("load", "load_language")});
  // Unlike a missing file, one without `lang` is an error and does not fall back to en. The object
  // {"language":"zh-CN"} is 20 characters long, so column 20 is its closing brace.
  EXPECT_EQ(answers["load"], R"({"id":"load","error":"missing field `lang` at line 1, column 20"})");
}

TEST_F(BridgeDriver, Drivers) {
  const fs::path listing = fs::path(QUARN_FIXTURES_DIR) / "drivers" / "enum_zh_utf16le_bom.txt";
  // The fake calls cat by absolute path because the stage's bin, the only folder on PATH, has
  // none.
  script("bin/pnputil", "/bin/cat " + sh_quote(listing.string()) + "\n");
  script("bin/cmd.exe", "printf '%s|' \"$@\" > " + sh_quote((root_ / "cmd-args").string()) + "\n");
  const fs::path gbk = fs::path(QUARN_FIXTURES_DIR) / "drivers" / "installer_error_gbk.txt";
  // The installer lies under work because that is the driver's working directory. It appends a
  // line per run, so runs can be counted, and fails with its message on standard error.
  script("work/drivers/CH34x_Install_Windows_v3_4.EXE", "echo ran >> " + sh_quote((root_ / "installer-runs").string()) +
                                                            "\n/bin/cat " + sh_quote(gbk.string()) + " >&2\nexit 1\n");
  auto answers = run({
      call("scan", "scan_drivers"),
      call("winusb", "install_driver", {{"driverName", "usb driver (adb, fastboot, dfu)"}}),
      call("ch341", "uninstall_driver", {{"driverName", "USB to Serial Driver (CH341)"}}),
      call("blank", "install_driver", {{"driverName", "USB to Serial Driver (CH341) "}}),
      call("number", "install_driver", {{"driverName", 5}}),
      call("missing", "uninstall_driver"),
  });
  EXPECT_EQ(answers["scan"], R"J({"id":"scan","ok":{"USB Driver (ADB, Fastboot, DFU)":"06/21/2006 6.1.7600.16385",)J"
                             R"J("USB to Serial Driver (CH341)":"01/30/2019 3.5.2019.1"}})J");
  // The request spelled the name in lower case, so names match regardless of case.
  EXPECT_EQ(answers["winusb"], R"({"id":"winusb","ok":"Driver installation successful"})");
  // The installer's standard error arrives converted to UTF-8 behind the general failure text,
  // with its line ending kept.
  EXPECT_EQ(answers["ch341"], R"({"id":"ch341","error":"系统命令执行失败: 安装失败：找不到设备\r\n"})");
  // The trailing space is not trimmed, so this is an unknown name and nothing is run for it.
  EXPECT_EQ(answers["blank"], R"J({"id":"blank","error":"无效参数: USB to Serial Driver (CH341) "})J");
  EXPECT_TRUE(Json::parse(answers["number"]).contains("error")) << answers["number"];
  EXPECT_NE(answers["missing"].find("driverName"), std::string::npos) << answers["missing"];
  EXPECT_EQ(read_file(root_ / "installer-runs"), "ran\n");  // only the one valid uninstall ran it
  EXPECT_NE(stdout_.find("USB Driver (ADB, Fastboot, DFU) is installed\n"), std::string::npos);

  // Without the fake tools on PATH the system's text comes through.
  fs::remove(root_ / "bin/pnputil");
  fs::remove(root_ / "bin/cmd.exe");
  answers = run({call("scan", "scan_drivers"),
                 call("winusb", "install_driver", {{"driverName", "USB Driver (ADB, Fastboot, DFU)"}})});
  // A tool that cannot be started gives the same prefix as one that failed, followed by the
  // system's reason.
  EXPECT_EQ(answers["scan"], R"({"id":"scan","error":"系统命令执行失败: No such file or directory"})");
  EXPECT_EQ(answers["winusb"], R"({"id":"winusb","error":"系统命令执行失败: No such file or directory"})");
}

// Files nested far deeper than any real one are refused as parse failures; before the
// depth bound, the configuration's answer crashed the process when it was written out.
TEST_F(BridgeDriver, HostileNestingIsAParseFailure) {
  // The brackets balance, so the text is well-formed JSON and only its depth can be the reason for
  // refusing it.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  // Copied into the answer, this member overflowed the stack (SIGSEGV) before the bound.
  const fs::path common =
      write("app/configs/product_config/common_config.json", R"({"products":[],"deep":)" + deep + "}");
  const fs::path table = write("images/x_gpt.json", deep);
  write("home/.config/com.tavexa.quarn.gui/user_language.json", R"({"lang":"en","x":)" + deep + "}");
  auto answers = run({call("cfg", "get_app_configs"),
                      call("parts", "get_storage_partitions", {{"dirPath", (root_ / "images").string()}}),
                      call("lang", "load_language")});
  // This answer names the file but gives no reason, unlike the other two.
  EXPECT_EQ(answers["cfg"], R"({"id":"cfg","error":"Failed to parse JSON: )" + common.string() + R"("})");
  // The file starts with the brackets, so 512 of them are accepted and the one at column 513 is
  // the first too deep.
  EXPECT_EQ(answers["parts"], R"({"id":"parts","error":"Error: Failed to parse GPT file JSON: )" + table.string() +
                                  R"(, reason: nesting deeper than 512 levels at line 1, column 513"})");
  // The text before the brackets takes 17 columns and its object is already level 1. Bracket 511
  // reaches level 512, and bracket 512, at column 17 + 512 = 529, goes past it.
  EXPECT_EQ(answers["lang"], R"({"id":"lang","error":"nesting deeper than 512 levels at line 1, column 529"})");
}

TEST_F(BridgeDriver, NoConfigurationDirectory) {
  // The fallback is an absolute path outside the stage, so an installed configuration there would
  // be loaded and the expected error would not appear.
  if (fs::exists("/usr/lib/quarn-gui/configs")) GTEST_SKIP() << "a system configuration is installed";
  fs::remove_all(root_ / "app/configs");
  auto answers = run({call("first", "get_app_configs")});
  EXPECT_EQ(
      answers["first"],
      R"({"id":"first","error":"Failed to read file: /usr/lib/quarn-gui/configs/product_config/common_config.json"})");
  // The comparison is exact, so the warning must be the only thing on standard error.
  EXPECT_EQ(stderr_, "WARNING: Neither local nor system config directory found\n");
}

TEST_F(BridgeDriver, AFileNamedConfigsIsTakenAndFailsToLoad) {
  fs::remove_all(root_ / "app/configs");
  write("app/configs", "not a folder");
  auto answers = run({call("cfg", "get_app_configs")});
  // Mere existence of the path settles the choice: the error names the local path, and the system
  // directory is not tried.
  EXPECT_EQ(answers["cfg"], R"({"id":"cfg","error":"Failed to read file: )" + (root_ / "app/configs").string() +
                                R"(/product_config/common_config.json"})");
  // Something was found under the name, so there is no warning about a missing directory.
  EXPECT_EQ(stderr_, "");
}

TEST_F(BridgeDriver, DirectoryIsFoundOncePerProcess) {
  if (fs::exists("/usr/lib/quarn-gui/configs")) GTEST_SKIP() << "a system configuration is installed";
  // A configs folder that appears after the first lookup is used only by the next process,
  // and the warning is written once.
  fs::rename(root_ / "app/configs", root_ / "later-configs");
  const std::string restore =
      "/bin/mv " + sh_quote((root_ / "later-configs").string()) + " " + sh_quote((root_ / "app/configs").string());
  // The folder is moved back only after a is answered. Moved sooner, it could already be there for
  // the first lookup, and a would succeed.
  auto answers = run({call("a", "get_app_configs")}, restore, {call("b", "get_app_configs")});
  const std::string missing = "Failed to read file: /usr/lib/quarn-gui/configs/product_config/common_config.json";
  EXPECT_EQ(Json::parse(answers["a"])["error"], missing) << answers["a"];
  EXPECT_EQ(Json::parse(answers["b"])["error"], missing) << answers["b"];
  // Shows that the move did happen, so b failed because the first lookup was kept and not because
  // the folder was still absent.
  EXPECT_TRUE(fs::exists(root_ / "app/configs"));
  EXPECT_EQ(stderr_, "WARNING: Neither local nor system config directory found\n");

  // A new process looks again and finds the restored folder.
  answers = run({call("c", "get_app_configs")});
  EXPECT_TRUE(Json::parse(answers["c"]).contains("ok")) << answers["c"];
}

}  // namespace
}  // namespace quarn::testing
