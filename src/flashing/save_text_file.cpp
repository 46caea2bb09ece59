/*
 * Saves text under a path given as UTF-8, leaving the write to replace_file and prefixing its
 * error text.
 */
#include "flashing/save_text_file.h"

#include "text/replace_file.h"
#include "text/text_file.h"

namespace quarn {

CommandResult save_text_file(const std::string& path, const std::string& text) {
  if (Status written = replace_file(path_from_text(path), text); !written) {
    return fail("save text file failed: " + written.error());
  }
  return CommandResult::success(nullptr);
}

}  // namespace quarn
