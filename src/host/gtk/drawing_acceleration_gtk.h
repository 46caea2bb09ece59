#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quarn::host::gtk {

// What the machine offers for drawing web views with the graphics processor.
struct GraphicsFacts {
  struct RenderNode {
    std::string name;    // "renderD128"
    std::string driver;  // the kernel driver behind it ("i915", "amdgpu", "vgem"), "" when unknown
    bool usable = false; // this process may open it for reading and writing
  };
  std::vector<RenderNode> render_nodes;
  bool software_forced = false;  // LIBGL_ALWAYS_SOFTWARE: Mesa draws in software whatever the machine has
};

// True when a usable render node of a real graphics driver exists and software drawing
// is not forced. Without one, OpenGL is only the software rasteriser, and WebKit's
// compositing through it costs more per frame than drawing without compositing.
bool hardware_drawing_available(const GraphicsFacts& facts);

// Reads the render nodes below `root`/dev/dri (drivers from `root`/sys/class/drm) and
// LIBGL_ALWAYS_SOFTWARE.
GraphicsFacts probe_graphics(const std::filesystem::path& root = "/");

// Gives `view` the acceleration policy "never" when the machine has no hardware drawing
// (decided once per process, and logged); leaves WebKit's default otherwise.
void apply_drawing_acceleration(WebKitWebView* view);

}  // namespace quarn::host::gtk
