#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/command.h"

namespace quarn {

// The application's emitter for services made before any window exists: it forwards to
// the emitter connected last (the window host's, once it has started) and drops what is
// emitted before one is connected, as an emitter drops what it cannot deliver.
class EmitterRelay final : public Emitter {
 public:
  void connect(std::shared_ptr<Emitter> target);

  void emit(const std::string& event, const Json& payload) override;
  void emit_all(const std::string& event, const std::vector<Json>& payloads) override;

 private:
  std::shared_ptr<Emitter> target() const;

  mutable std::mutex mutex_;
  std::shared_ptr<Emitter> target_;
};

}  // namespace quarn
