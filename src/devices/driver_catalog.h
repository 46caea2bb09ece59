#pragma once

#include <array>
#include <string>
#include <string_view>

#include "bridge/result.h"

namespace quarn {

enum class InstallerKind { BatchScript, Executable };

struct DriverCatalogEntry {
  std::string_view name;  // display name: the scan result's key, the install/remove argument
  std::string_view inf_name;
  std::string_view provider;
  std::string_view install_path;  // relative to the working directory, forward slashes
  std::string_view uninstall_path;
  InstallerKind kind;
};

inline constexpr std::array<DriverCatalogEntry, 2> kDriverCatalog{{
    {"USB Driver (ADB, Fastboot, DFU)", "dfu_winusb.inf", "Tavexa, Inc.", "drivers/solmara_winusb/install_driver.bat",
     "drivers/solmara_winusb/uninstall_driver.bat", InstallerKind::BatchScript},
    // The CH341 vendor's package registers its web domain as the provider.
    {"USB to Serial Driver (CH341)", "ch341ser.inf", "wch.cn", "drivers/CH34x_Install_Windows_v3_4.EXE",
     "drivers/CH34x_Install_Windows_v3_4.EXE", InstallerKind::Executable},
}};

// Same length in bytes, equal after folding ASCII A-Z to a-z; every other byte exact.
bool ascii_equal_ignoring_case(std::string_view a, std::string_view b);

// The row whose name matches `name` as above, or nullptr.
const DriverCatalogEntry* find_catalog_entry(std::string_view name);

// The driver operations' failures, in their fixed Chinese formats whatever the interface
// language.
struct DriverError {
  static Failure command_failed(const std::string& detail) { return fail("系统命令执行失败: " + detail); }
  static Failure invalid_argument(const std::string& detail) { return fail("无效参数: " + detail); }
};

}  // namespace quarn
