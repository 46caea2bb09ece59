#include "flashing/save_text_file.h"

#include "config/text_file.h"
#include "platform/replace_file.h"

namespace quarn {

CommandResult save_text_file(const std::string& path, const std::string& text) {
  if (std::string failure = platform::replace_file(path_from_text(path), text); !failure.empty()) {
    return CommandResult::failure("save text file failed: " + failure);
  }
  return CommandResult::success(nullptr);
}

}  // namespace quarn
