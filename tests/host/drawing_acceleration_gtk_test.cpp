#include "host/gtk/drawing_acceleration_gtk.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "support/test_files.h"

namespace quarn::host::gtk {
namespace {

using Node = GraphicsFacts::RenderNode;

TEST(DrawingAcceleration, HardwareOnlyWithAUsableRenderNodeOfARealGraphicsDriver) {
  struct Case {
    const char* what;
    GraphicsFacts facts;
    bool expected;
  };
  const Case cases[] = {
      {"no render node (a virtual machine, a container)", {}, false},
      {"a GPU", {{{"renderD128", "i915", true}}, false}, true},
      {"a GPU this user may not open", {{{"renderD128", "amdgpu", false}}, false}, false},
      {"a render node whose driver is unknown", {{{"renderD128", "", true}}, false}, false},
      {"only a virtual GEM device", {{{"renderD128", "vgem", true}}, false}, false},
      {"a virtual device and a GPU", {{{"renderD128", "vgem", true}, {"renderD129", "nouveau", true}}, false}, true},
      {"a GPU, software drawing forced", {{{"renderD128", "i915", true}}, true}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(hardware_drawing_available(c.facts), c.expected) << c.what;
}

TEST(DrawingAcceleration, ProbeReadsRenderNodesTheirDriversAndMesasSwitch) {
  testing::TempDir root;
  namespace fs = std::filesystem;
  testing::write_file(root.path() / "dev/dri/card0", "");
  testing::write_file(root.path() / "dev/dri/renderD128", "");
  testing::write_file(root.path() / "dev/dri/renderD129", "");
  ::chmod((root.path() / "dev/dri/renderD129").c_str(), 0);
  fs::create_directories(root.path() / "sys/class/drm/renderD128/device");
  fs::create_symlink("../../../bus/pci/drivers/i915", root.path() / "sys/class/drm/renderD128/device/driver");

  ::unsetenv("LIBGL_ALWAYS_SOFTWARE");
  GraphicsFacts facts = probe_graphics(root.path());
  std::sort(facts.render_nodes.begin(), facts.render_nodes.end(),
            [](const Node& a, const Node& b) { return a.name < b.name; });
  ASSERT_EQ(facts.render_nodes.size(), 2u);
  EXPECT_EQ(facts.render_nodes[0].name, "renderD128");
  EXPECT_EQ(facts.render_nodes[0].driver, "i915");
  EXPECT_TRUE(facts.render_nodes[0].usable);
  EXPECT_EQ(facts.render_nodes[1].driver, "");
  if (::geteuid() != 0) { EXPECT_FALSE(facts.render_nodes[1].usable); }  // root opens anything
  EXPECT_FALSE(facts.software_forced);
  EXPECT_TRUE(hardware_drawing_available(facts));

  for (const char* value : {"1", "true", "YES"}) {
    ::setenv("LIBGL_ALWAYS_SOFTWARE", value, 1);
    EXPECT_TRUE(probe_graphics(root.path()).software_forced) << value;
  }
  ::setenv("LIBGL_ALWAYS_SOFTWARE", "0", 1);
  EXPECT_FALSE(probe_graphics(root.path()).software_forced);
  ::unsetenv("LIBGL_ALWAYS_SOFTWARE");

  EXPECT_TRUE(probe_graphics(root.path() / "nothing-here").render_nodes.empty());
}

}  // namespace
}  // namespace quarn::host::gtk
