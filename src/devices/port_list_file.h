#pragma once

#include <filesystem>

#include "devices/port_watch.h"

namespace quarn {

// A port list read from a text file, one port name a line (blank lines skipped, a missing
// file is no port): the automation build's stand-in for the serial-port enumerator, so
// that a test can plug and pull boards by writing the file. Nothing else reads it.
PortWatch::Lister port_list_file(std::filesystem::path path);

}  // namespace quarn
