/*
 * Builds a lister that rereads a text file on every call, so each poll sees its current content.
 */
#include "devices/port_list_file.h"

#include <system_error>

#include "text/text_file.h"

namespace quarn {

PortWatch::Lister port_list_file(std::filesystem::path path) {
  return [path = std::move(path)]() -> Result<std::vector<std::string>> {
    std::error_code error;
    // A query that fails also counts as no file and gives no ports, whereas a failed read is an
    // error.
    if (!std::filesystem::exists(path, error)) return std::vector<std::string>{};
    auto text = read_utf8_file(path);
    if (!text) return fail(text.error());
    std::vector<std::string> ports;
    std::size_t start = 0;
    while (start < text->size()) {
      // The last line needs no newline: `end` becomes the text's size and `start` then passes it,
      // which ends the loop.
      std::size_t end = text->find('\n', start);
      if (end == std::string::npos) end = text->size();
      std::string line = text->substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) ports.push_back(std::move(line));
      start = end + 1;
    }
    return ports;
  };
}

}  // namespace quarn
