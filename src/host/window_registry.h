#pragma once

#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/json.h"
#include "host/document_boundary.h"
#include "host/host_engine.h"

namespace quarn::host {

// Events for a page in the order they came, and the answers that came right after them,
// as envelopes that ride in the script itself.
struct UnsentScript {
  std::string entries;  // delivery entries, joined by commas: at most one script's worth
  std::vector<Json> envelopes;  // {id, ok | error}
};

// One open window as the core sees it.
struct WindowEntry {
  WindowId id = 0;
  std::string label;
  // Listens are counted: the window receives an event while it has more listens than
  // unlistens for it.
  std::map<std::string, int, std::less<>> listens;
  // What the page has not been handed yet; whether it has a script it has not finished;
  // which document of the window the page holds (counted up each time it is replaced),
  // and how a replacement is told.
  std::deque<UnsentScript> unsent;
  bool script_running = false;
  unsigned document = 0;
  DocumentBoundary boundary;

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
  const WindowEntry* find(WindowId id) const;
  const std::vector<WindowEntry>& all() const { return windows_; }
  std::vector<WindowEntry>& all() { return windows_; }
  bool empty() const { return windows_.empty(); }

  static void listen(WindowEntry& window, const std::string& event);
  static void unlisten(WindowEntry& window, const std::string& event);

 private:
  std::vector<WindowEntry> windows_;
  WindowId next_id_ = 1;
};

}  // namespace quarn::host
