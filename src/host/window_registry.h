#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_engine.h"

namespace quarn::host {

// One open window as the core sees it.
struct WindowEntry {
  WindowId id = 0;
  std::string label;
  // Listens are counted: the window receives an event while it has more listens than
  // unlistens for it.
  std::map<std::string, int, std::less<>> listens;

  bool listening(std::string_view event) const { return listens.find(event) != listens.end(); }
};

// The open windows by id and by label, in creation order.
class WindowRegistry {
 public:
  // Labels are unique: the caller checks with find() first.
  WindowEntry& add(std::string label);
  void remove(WindowId id);

  WindowEntry* find(WindowId id);
  WindowEntry* find(std::string_view label);
  const std::vector<WindowEntry>& all() const { return windows_; }
  bool empty() const { return windows_.empty(); }

  static void listen(WindowEntry& window, const std::string& event);
  static void unlisten(WindowEntry& window, const std::string& event);

 private:
  std::vector<WindowEntry> windows_;
  WindowId next_id_ = 1;
};

}  // namespace quarn::host
