#pragma once

#include <functional>
#include <map>
#include <string>

#include "host/host_call.h"

namespace quarn::host {

// One host facility: reads the call's arguments and answers it, now or later.
using HostOperation = std::function<void(HostCall&)>;

// The host facilities a page may ask for by name ({kind: "host", op, args}): events,
// windows, the open and save dialogs, notifications, path joining and the platform name.
// Every other name is refused.
class HostOperations {
 public:
  HostOperations();

  // Adds a facility that only some builds have (the automation build's).
  void add(std::string name, HostOperation operation);
  void run(HostCall& call) const;

 private:
  std::map<std::string, HostOperation, std::less<>> table_;
};

}  // namespace quarn::host
