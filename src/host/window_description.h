#pragma once

#include <string>

namespace quarn::host {

// How a window looks when it is created. The window host's defaults are the main window's
// values; windows created by the interface take them for every property not given, except
// the minimum size.
struct WindowDescription {
  std::string label;
  std::string url = "/";  // an interface route, resolved against the application's origin
  std::string title;
  int width = 800;
  int height = 600;
  int min_width = 0;  // 0: no minimum
  int min_height = 0;
  bool resizable = true;
  bool decorated = true;
  bool visible = true;
  bool focused = true;
  bool centered = false;  // false: the system places the window
};

}  // namespace quarn::host
