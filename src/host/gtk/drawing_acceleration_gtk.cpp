#include "host/gtk/drawing_acceleration_gtk.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

#include "base/diagnostic_logger.h"

namespace quarn::host::gtk {
namespace {

// Drivers with a render node that draw nothing themselves: virtual and USB display devices.
constexpr std::string_view kNotGraphicsProcessors[] = {"vgem", "vkms", "udl", "evdi"};

// Mesa's reading of a boolean environment variable.
bool env_true(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return false;
  // Case is ignored: "Yes" and "TRUE" count as true, while "on", "2" and an empty value do not.
  std::string text = value;
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text == "1" || text == "true" || text == "yes" || text == "y";
}

}  // namespace

bool hardware_drawing_available(const GraphicsFacts& facts) {
  if (facts.software_forced) return false;
  return std::any_of(facts.render_nodes.begin(), facts.render_nodes.end(), [](const GraphicsFacts::RenderNode& node) {
    // One suitable node is enough. A node whose driver is unknown does not count, so a failed
    // lookup leads to drawing without acceleration.
    return node.usable && !node.driver.empty() &&
           std::find(std::begin(kNotGraphicsProcessors), std::end(kNotGraphicsProcessors), node.driver) ==
               std::end(kNotGraphicsProcessors);
  });
}

GraphicsFacts probe_graphics(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  GraphicsFacts facts;
  facts.software_forced = env_true("LIBGL_ALWAYS_SOFTWARE");
  std::error_code error;
  // If the folder is missing or cannot be opened, the error_code makes the range empty and no node
  // is reported.
  for (const fs::directory_entry& entry : fs::directory_iterator(root / "dev" / "dri", error)) {
    std::string name = entry.path().filename().string();
    // Skips the other entries, such as "card0".
    if (name.rfind("renderD", 0) != 0) continue;
    GraphicsFacts::RenderNode node{name, "", access(entry.path().c_str(), R_OK | W_OK) == 0};
    // The link's last component is the driver's name: a target ending in "drivers/i915" gives
    // "i915". If the link cannot be read, the node stays listed with an empty driver.
    fs::path driver = fs::read_symlink(root / "sys" / "class" / "drm" / name / "device" / "driver", error);
    if (!error) node.driver = driver.filename().string();
    facts.render_nodes.push_back(node);
  }
  return facts;
}

void apply_drawing_acceleration(WebKitWebView* view) {
  // The static initialiser runs at the first view; later views reuse its result, so a change in
  // devices or environment has no effect until the process restarts.
  static const bool hardware = [] {
    bool available = hardware_drawing_available(probe_graphics());
    log(LogLevel::Info, "host",
        available ? "drawing: a graphics processor is available, WebKit's default acceleration policy"
                  : "drawing: no graphics processor (software OpenGL only), acceleration policy never");
    return available;
  }();
  if (!hardware) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
}

}  // namespace quarn::host::gtk
