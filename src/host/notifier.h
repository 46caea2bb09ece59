#pragma once

#include <string>

namespace quarn::host {

struct Notification {
  std::string title;
  std::string body;
};

// Desktop notifications under the application's identifier: one per platform, beside the
// engine (the desktop's notification service is not the web view's business). Called on
// the UI thread. A platform that cannot show one logs a single warning and shows none.
class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual void show(const Notification& notification) = 0;
};

}  // namespace quarn::host
