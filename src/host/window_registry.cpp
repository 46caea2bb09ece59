/*
 * Keeps the entries in one vector and finds them by linear search. Adding or removing a window can
 * move the others, so a pointer or reference from add() or find() holds only until the next such
 * change.
 */
#include "host/window_registry.h"

#include <algorithm>

namespace quarn::host {

WindowEntry& WindowRegistry::add(std::string label) {
  windows_.push_back(WindowEntry{.id = next_id_++, .label = std::move(label)});
  return windows_.back();
}

void WindowRegistry::remove(WindowId id) {
  std::erase_if(windows_, [id](const WindowEntry& window) { return window.id == id; });
}

WindowEntry* WindowRegistry::find(WindowId id) {
  auto found = std::find_if(windows_.begin(), windows_.end(), [id](const WindowEntry& w) { return w.id == id; });
  return found == windows_.end() ? nullptr : &*found;
}

const WindowEntry* WindowRegistry::find(WindowId id) const {
  auto found = std::find_if(windows_.begin(), windows_.end(), [id](const WindowEntry& w) { return w.id == id; });
  return found == windows_.end() ? nullptr : &*found;
}

WindowEntry* WindowRegistry::find(std::string_view label) {
  auto found =
      std::find_if(windows_.begin(), windows_.end(), [label](const WindowEntry& w) { return w.label == label; });
  return found == windows_.end() ? nullptr : &*found;
}

void WindowRegistry::listen(WindowEntry& window, const std::string& event) { ++window.listens[event]; }

// Two listens and one unlisten leave a count of 1. The entry goes at zero because listening()
// tests only whether the key is there; an unlisten without a listen changes nothing.
void WindowRegistry::unlisten(WindowEntry& window, const std::string& event) {
  auto found = window.listens.find(event);
  if (found != window.listens.end() && --found->second <= 0) window.listens.erase(found);
}

}  // namespace quarn::host
